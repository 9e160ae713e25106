#include "console_window.h"

#include <cstdint>

namespace {

// Windows' virtual-key codes of the keys that only change what another key types: Shift, Ctrl,
// Alt, the two Windows keys, Caps Lock, Num Lock and Scroll Lock.
constexpr std::uint16_t modifier_keys[] = {0x10, 0x11, 0x12, 0x5B, 0x5C, 0x14, 0x90, 0x91};

bool is_modifier(std::uint16_t key) {
  for (const std::uint16_t modifier : modifier_keys) {
    if (key == modifier) {
      return true;
    }
  }
  return false;
}

bool is_key_press(const console_input_event& event) {
  return event.is_key && event.key_down && !is_modifier(event.virtual_key);
}

// Windows' ENABLE_PROCESSED_INPUT: Ctrl+C raises the control handler instead of being read.
constexpr unsigned long processed_input = 0x0001;

constexpr char16_t window_title[] = u"Qelvaris";

// Reads events up to the first key press, or until none can be read.
void read_up_to_a_key_press(system_calls& system, void* console) {
  console_input_event event;
  while (system.read_console_input(console, event)) {
    if (is_key_press(event)) {
      return;
    }
  }
}

}  // namespace

bool console_closes_with_program(system_calls& system) {
  // A process has one console at most, so both handles are that one.
  if (system.console_behind(input_descriptor) == nullptr ||
      system.console_behind(output_descriptor) == nullptr) {
    return false;
  }
  return system.console_process_count() == 1;
}

void name_the_window(system_calls& system) {
  system.set_console_title(window_title);
}

void wait_for_a_key(system_calls& system) {
  void* const console = system.console_behind(input_descriptor);
  if (console == nullptr) {
    return;
  }
  // Keys pressed while the result was on its way (the release of the answer's Enter among
  // them) are no answer to a request that was not yet on screen.
  unsigned long mode = 0;
  const bool mode_known = system.console_input_mode(console, mode);
  if (mode_known) {
    system.set_console_input_mode(console, mode & ~processed_input);
  }
  system.discard_console_input(console);
  read_up_to_a_key_press(system, console);
  if (mode_known) {
    system.set_console_input_mode(console, mode);
  }
}
