#pragma once

// What the program makes of the answers of Windows' calls, as pure functions that every platform
// builds, so that the native suite tests their tables where no Windows runs:
// system_calls_windows.cpp asks the system and hands the answers to these functions.

#include <cerrno>
#include <optional>

#include "console_errors.h"
#include "system_calls.h"

// Windows' codes that the rules read, with their numbers (winerror.h, wincon.h) since a
// portable file cannot include <windows.h>; system_calls_windows.cpp holds each of them to
// <windows.h>'s own name.
namespace windows_codes {
inline constexpr unsigned long error_broken_pipe = 109;
inline constexpr unsigned long error_no_data = 232;
inline constexpr unsigned long error_pipe_not_connected = 233;
inline constexpr unsigned long error_operation_aborted = 995;
inline constexpr unsigned long ctrl_c_event = 0;
inline constexpr unsigned long ctrl_break_event = 1;
}  // namespace windows_codes

// The errno value of a failed write to a pipe or a file: `system_error` is what the C runtime
// kept of the system's error (_doserrno), `runtime_errno` what it made of it. A pipe whose
// reader has gone fails a write with ERROR_BROKEN_PIPE, ERROR_NO_DATA ("the pipe is being
// closed") or, under Wine, ERROR_PIPE_NOT_CONNECTED, and the C runtime turns only the first
// into EPIPE: all three are a reader gone here, EPIPE as on POSIX, which the program ends
// quietly with status 141 instead of telling a failure.
constexpr int errno_of_failed_write(unsigned long system_error, int runtime_errno) {
  switch (system_error) {
    case windows_codes::error_broken_pipe:
    case windows_codes::error_no_data:
    case windows_codes::error_pipe_not_connected:
      return EPIPE;
    default:
      return runtime_errno;
  }
}

// What a ReadConsoleW did, from whether it succeeded, the characters it read and the last error
// after it (cleared before the call: a success does not clear it). Ctrl+C and Ctrl+Break make
// the read succeed with no characters and ERROR_OPERATION_ABORTED: that is EINTR, a read to ask
// again while the control handler, on a thread of its own, ends the run; taken for the end of
// input, it would let the dialogue go on with the default count meanwhile. Any other read of
// none is the end of input, and a failure is told by its errno value.
constexpr transfer console_read_outcome(bool succeeded, unsigned long characters,
                                        unsigned long last_error) {
  if (!succeeded) {
    return {0, errno_of_console_error(last_error)};
  }
  if (characters == 0 && last_error == windows_codes::error_operation_aborted) {
    return {0, EINTR};
  }
  return {characters, 0};
}

// The status with which a console control event ends the run, or nothing where the handler
// returns FALSE and leaves the event to the next handler, in the end Windows' default one, which
// ends the process with ExitProcess. Ctrl+C and Ctrl+Break end it here with
// interrupted_status, whose value the default handler gives on Windows but not under Wine.
// Closing the console's window goes on to the default handler, and so do logging off and
// shutting down, which only services receive, and any value that Windows may add.
constexpr std::optional<unsigned long> status_ending_the_run_at(unsigned long control_event) {
  switch (control_event) {
    case windows_codes::ctrl_c_event:
    case windows_codes::ctrl_break_event:
      return interrupted_status;
    default:
      return std::nullopt;
  }
}
