#pragma once

// The calls of the operating system that the standard streams and the console window make, as
// one small interface: the program's own (this_system(), one file for POSIX and one for Windows,
// chosen by the build) and, in tests, a fake that stands in for them.

#include <cstddef>
#include <cstdint>

// What one call did: how many units it moved (bytes, or a console's UTF-16 units), or the errno
// value of its failure.
struct transfer {
  std::size_t count;
  int error;
};

// One event read from a console's input: a key pressed or released, or something else (the
// mouse, the focus, the window's size).
struct console_input_event {
  bool is_key = false;
  bool key_down = false;
  std::uint16_t virtual_key = 0;  // Windows' virtual-key code
};

inline constexpr int input_descriptor = 0;
inline constexpr int output_descriptor = 1;
inline constexpr int error_descriptor = 2;

class system_calls {
 public:
  // Bytes from and to a descriptor, as the system gives and takes them (no retry).
  virtual transfer read_bytes(int descriptor, char* bytes, std::size_t size) = 0;
  virtual transfer write_bytes(int descriptor, const char* bytes, std::size_t size) = 0;
  // Waits until a descriptor that said EAGAIN can go on; returns 0 or the errno value of a
  // failed wait.
  virtual int wait_until_ready(int descriptor, bool for_reading) = 0;

  // The console that `descriptor` is, or null where it leads to a pipe, a file or nowhere.
  virtual void* console_behind(int descriptor) = 0;
  // A console's characters, as UTF-16 units; a read of none is the end of its input. A read
  // that Ctrl+C or Ctrl+Break broke off is EINTR: no end of input, but a read to ask again
  // while the control handler ends the run.
  virtual transfer read_console_units(void* console, char16_t* units, std::size_t size) = 0;
  virtual transfer write_console_units(void* console, const char16_t* units, std::size_t size) = 0;
  // How many processes this process's console serves, itself among them; 0 without one. Any
  // count above 1 may stand for more.
  virtual unsigned long console_process_count() = 0;
  // Drops the events that wait in a console's input.
  virtual void discard_console_input(void* console) = 0;
  // Reads the next event of a console's input, waiting for one; false if none could be read.
  virtual bool read_console_input(void* console, console_input_event& event) = 0;
  // A console input's mode (Windows' ENABLE_... flags), or false if it cannot be read; and the
  // mode set, false if it could not be.
  virtual bool console_input_mode(void* console, unsigned long& mode) = 0;
  virtual bool set_console_input_mode(void* console, unsigned long mode) = 0;
  // Sets the title of this process's console window.
  virtual void set_console_title(const char16_t* title) = 0;

 protected:
  ~system_calls() = default;
};

// The calls of the system the program runs on.
system_calls& this_system();

// Call once at start. On POSIX it ignores SIGPIPE, so that writing to a pipe nobody reads fails
// with EPIPE instead of killing the process, and SIGXFSZ, so that writing a file beyond the size
// limit (ulimit -f) fails with EFBIG and is told like any other failed write. Windows raises
// neither.
void ignore_signals_of_failed_writes();

// The status of a run that Ctrl+C or Ctrl+Break ended at a Windows console: Windows' own
// STATUS_CONTROL_C_EXIT, which cmd shows as -1073741510 and a parent that reads the exit code
// as an unsigned number as 3221225786.
inline constexpr unsigned long interrupted_status = 0xC000013A;

// Call once at start. On Windows, Ctrl+C and Ctrl+Break at the console end the run at once with
// interrupted_status, whatever it was doing (the default handler's status differs between
// Windows and Wine). On POSIX nothing changes: SIGINT ends the process as usual.
void end_the_run_on_ctrl_c();
