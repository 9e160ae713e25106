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

}  // namespace

bool console_closes_with_program(system_calls& system) {
  // A process has one console at most, so both handles are that one.
  if (system.console_behind(input_descriptor) == nullptr ||
      system.console_behind(output_descriptor) == nullptr) {
    return false;
  }
  return system.console_process_count() == 1;
}

void wait_for_a_key(system_calls& system) {
  void* const console = system.console_behind(input_descriptor);
  if (console == nullptr) {
    return;
  }
  // Keys pressed while the result was on its way (the release of the answer's Enter among
  // them) are no answer to a request that was not yet on screen.
  system.discard_console_input(console);
  console_input_event event;
  while (system.read_console_input(console, event)) {
    if (is_key_press(event)) {
      return;
    }
  }
}
