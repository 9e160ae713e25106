// The system calls on Windows: the C runtime's descriptors for pipes and files, in its text
// mode, and the console's own calls for a console, in characters.
#include <io.h>
#include <stdlib.h>

#include <windows.h>

#include <cerrno>
#include <optional>

#include "system_calls.h"
#include "windows_rules.h"

namespace {

// The numbers that the portable rules are written with are <windows.h>'s own.
static_assert(windows_codes::error_broken_pipe == ERROR_BROKEN_PIPE);
static_assert(windows_codes::error_no_data == ERROR_NO_DATA);
static_assert(windows_codes::error_pipe_not_connected == ERROR_PIPE_NOT_CONNECTED);
static_assert(windows_codes::error_operation_aborted == ERROR_OPERATION_ABORTED);
static_assert(windows_codes::ctrl_c_event == CTRL_C_EVENT);
static_assert(windows_codes::ctrl_break_event == CTRL_BREAK_EVENT);

// A console's units are wchar_t, UTF-16 code units as char16_t is.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

class windows_calls final : public system_calls {
 public:
  transfer read_bytes(int descriptor, char* bytes, std::size_t size) override {
    const int got = _read(descriptor, bytes, static_cast<unsigned>(size));
    return got < 0 ? transfer{0, errno} : transfer{static_cast<std::size_t>(got), 0};
  }

  transfer write_bytes(int descriptor, const char* bytes, std::size_t size) override {
    const int put = _write(descriptor, bytes, static_cast<unsigned>(size));
    if (put >= 0) {
      return {static_cast<std::size_t>(put), 0};
    }
    return {0, errno_of_failed_write(_doserrno, errno)};
  }

  // The C runtime's descriptors never report EAGAIN, so there is nothing to wait for.
  int wait_until_ready(int, bool) override { return 0; }

  // A console's handle has a console mode, but GetConsoleMode needs the handle opened for
  // reading, and the screen handle that cmd opens for >CON or 2>CONOUT$ is opened for writing
  // only. A write of no characters tells that one: it succeeds on a console's screen alone,
  // and fails on a file, a pipe and NUL.
  void* console_behind(int descriptor) override {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) {
      return nullptr;
    }
    DWORD mode = 0;
    DWORD written = 0;
    return GetConsoleMode(handle, &mode) || WriteConsoleW(handle, L"", 0, &written, nullptr)
               ? handle
               : nullptr;
  }

  // The last error is cleared first: a read that Ctrl+C broke off succeeds and leaves
  // ERROR_OPERATION_ABORTED, which a success does not clear (see console_read_outcome).
  transfer read_console_units(void* console, char16_t* units, std::size_t size) override {
    DWORD got = 0;
    SetLastError(ERROR_SUCCESS);
    const bool succeeded =
        ReadConsoleW(console, units, static_cast<DWORD>(size), &got, nullptr) != 0;
    return console_read_outcome(succeeded, got, GetLastError());
  }

  transfer write_console_units(void* console, const char16_t* units, std::size_t size) override {
    DWORD put = 0;
    if (!WriteConsoleW(console, units, static_cast<DWORD>(size), &put, nullptr)) {
      return {0, errno_of_console_error(GetLastError())};
    }
    return {put, 0};
  }

  // Room for two: whether a second process (cmd, PowerShell, a terminal's shell) shares the
  // console is all that is asked.
  unsigned long console_process_count() override {
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2);
  }

  void discard_console_input(void* console) override { FlushConsoleInputBuffer(console); }

  bool read_console_input(void* console, console_input_event& event) override {
    INPUT_RECORD record;
    DWORD got = 0;
    if (!ReadConsoleInputW(console, &record, 1, &got) || got == 0) {
      return false;
    }
    event.is_key = record.EventType == KEY_EVENT;
    event.key_down = event.is_key && record.Event.KeyEvent.bKeyDown;
    event.virtual_key = event.is_key ? record.Event.KeyEvent.wVirtualKeyCode : 0;
    return true;
  }

  bool console_input_mode(void* console, unsigned long& mode) override {
    DWORD got = 0;
    if (!GetConsoleMode(console, &got)) {
      return false;
    }
    mode = got;
    return true;
  }

  bool set_console_input_mode(void* console, unsigned long mode) override {
    return SetConsoleMode(console, mode) != 0;
  }

  void set_console_title(const char16_t* title) override {
    SetConsoleTitleW(reinterpret_cast<const wchar_t*>(title));
  }
};

// Called on a thread of its own while the program goes on. ExitProcess ends the other threads
// at once, wherever they are: a read broken off by the same key is never taken for the end of
// input (see read_console_units).
BOOL WINAPI end_the_run_on_interrupt(DWORD event) {
  if (const std::optional<unsigned long> status = status_ending_the_run_at(event)) {
    ExitProcess(*status);
  }
  // The next handler, in the end the system's own, deals with the event.
  return FALSE;
}

}  // namespace

system_calls& this_system() {
  static windows_calls calls;
  return calls;
}

// Windows raises no signal for a failed write: the write fails, and says why.
void ignore_signals_of_failed_writes() {}

void end_the_run_on_ctrl_c() {
  SetConsoleCtrlHandler(end_the_run_on_interrupt, TRUE);
}
