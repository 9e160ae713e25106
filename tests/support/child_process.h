#pragma once

// Runs the real qelvaris executable with its standard streams on pipes (POSIX only).

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The program under test: $QELVARIS_EXE if set, else the one built with the tests.
std::string executable();

// The program that starts it, from $QELVARIS_LAUNCHER: "" runs it directly, "wine" (or a
// path to it) runs a Windows build through Wine, "qemu-aarch64" an ARM64 build through
// qemu-user. Whatever else the launcher needs comes from the environment, which the program
// inherits (WINEPREFIX, QEMU_LD_PREFIX).
std::string launcher();

// `text` as the program under test writes it to a pipe. $QELVARIS_NEWLINE says how its
// standard streams end lines: "lf" (the default) as written, "crlf" for a Windows text-mode
// stream, which turns every line feed into carriage return plus line feed.
std::string as_written(std::string_view text);

struct child {
  pid_t pid = -1;
  int in = -1;   // writes to the child's standard input
  int out = -1;  // reads its standard output
  int err = -1;  // reads its standard error
};

struct finished {
  int status;  // exit status, or 128 + signal number if a signal ended it
  std::string out;
  std::string err;
  // The child's largest resident set, from wait4. It includes the forked copy of this process
  // before exec, so an input meant to show the program's memory must not be held here: send
  // it a piece at a time (long_input).
  long peak_memory_kib = 0;
  // The signal that ended the child, or 0 if it exited: a program that exits with 141 and one
  // that SIGPIPE killed have the same status.
  int signal = 0;
  // The processor time the child used, user and system, from wait4.
  double cpu_seconds = 0;
};

// Where the child's standard input and output lead; the default is a pipe for each.
enum class input_end {
  pipe,
  closed,            // descriptor 0 is not open at all in the child
  file,              // the file at spawn_options::input_file
  directory,         // a directory, open for reading: every read fails with EISDIR
  write_only,        // /dev/null open for writing only, as nohup leaves it: EBADF
  nonblocking_pipe,  // a pipe set to O_NONBLOCK: a read before the answers come says EAGAIN
};
enum class output_end {
  pipe,
  full_device,  // /dev/full: every write fails with ENOSPC
  reader_gone,  // a pipe whose read end is closed before the program starts: EPIPE
  closed,       // descriptor 1 is not open at all in the child: EBADF
  file,         // the file at spawn_options::output_file, emptied first
};
// Where the child's standard error leads; the default is a pipe.
enum class error_end {
  pipe,
  full_device,  // /dev/full
  closed,       // descriptor 2 is not open at all in the child
};
struct spawn_options {
  input_end in = input_end::pipe;
  output_end out = output_end::pipe;
  std::string input_file = {};
  std::string output_file = {};
  error_end err = error_end::pipe;
  // RLIMIT_AS for the program, set just before exec: the bytes of address space it may map,
  // its executable and libraries included. Unset: the limit this process has.
  std::optional<std::size_t> address_space_limit = {};
  // RLIMIT_FSIZE for the program: the largest file it may write, in bytes.
  std::optional<std::size_t> file_size_limit = {};
  // NAME=VALUE settings added to the environment the program inherits.
  std::vector<std::string> environment = {};
  // A command line (a program, looked up in PATH, and its arguments) to run in place of the
  // program under test and its launcher.
  std::vector<std::string> command = {};
};

// Starts the program with no arguments (through the launcher, if there is one).
child spawn();
child spawn(const spawn_options& options);

// Writes `bytes` to the child's standard input; fails the test if they do not all go.
void send(child& c, std::string_view bytes);

// An input far larger than what this process holds, so that the child's memory shows none of
// it: `before`, then `byte` `times` times, then `after`.
struct long_input {
  std::string before;
  char byte = ' ';
  std::size_t times = 0;
  std::string after;
};

// Sends `input`, the repeated byte a megabyte at a time.
void send(child& c, const long_input& input);

// Reads the pipe `from` (a child's `out` or `err`) into `collected` until `done(collected)`,
// the pipe closes or `limit` passes. Returns whether `done` came true.
bool read_until(int from, std::string& collected,
                const std::function<bool(const std::string&)>& done, std::chrono::seconds limit);

// A `done` for read_until: the bytes collected end with `tail`.
std::function<bool(const std::string&)> ending_with(std::string tail);

// Closes standard input, reads both output pipes to their end and reaps the child.
// `out_so_far` and `err_so_far` are what read_until already collected from standard output
// and standard error.
finished finish(child& c, std::string out_so_far = {}, std::string err_so_far = {});

// spawn, send `input`, finish.
finished run_with_input(const std::string& input);
finished run_with_input(const std::string& input, const spawn_options& options);

// The same with standard input on a temporary file that holds `input`, for a program that may
// end before it reads its input: then no writer is left with bytes it cannot send.
finished run_with_input_from_file(const std::string& input, spawn_options options);

// An empty file of its own in $TMPDIR (else /tmp) while the object lives, for what a child
// writes or reads; a failure to create it fails the test.
class temporary_file {
 public:
  temporary_file();
  ~temporary_file();
  temporary_file(const temporary_file&) = delete;
  temporary_file& operator=(const temporary_file&) = delete;

  const std::string& path() const { return path_; }
  std::string text() const;  // its whole contents

 private:
  std::string path_;
};
