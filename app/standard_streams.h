#pragma once

// The process's standard streams as stream buffers, over the system's calls (system_calls.h),
// so that the dialogue reads the same on every platform.
//
// Pipes and files carry the program's bytes as they are: UTF-8 text, in the C runtime's text
// mode on Windows. A Windows console is read and written in characters instead
// (ReadConsoleW, WriteConsoleW), converted from and to UTF-8 (console_text.h), so that Chinese
// shows and can be typed whatever the console's code page, which is never read or changed. A
// decoding of bytes in the console's code page would garble every text unless that page were
// UTF-8, and under code page 65001 many Windows 10 consoles read each character typed beyond
// ASCII as a NUL byte.
//
// A read or a write that the system refuses throws std::system_error with the system's error
// code, and the end of input is the end of the stream as usual: the dialogue can always tell
// the two apart, and say why a run failed. A reader of standard output that has gone away (a
// broken pipe) is the error std::errc::broken_pipe on every platform.

#include <cstddef>
#include <streambuf>

#include "console_text.h"
#include "system_calls.h"

// Standard input. A read that would block on a descriptor left non-blocking by the parent is
// waited for and read on; an interrupted read is read again. On Windows a pipe or a file is read
// in the C runtime's text mode, where CR LF arrives as LF and Ctrl-Z ends the input; a console
// is read in characters, with the same two rules (see convert_to_utf8).
class standard_input_buffer : public std::streambuf {
 public:
  explicit standard_input_buffer(system_calls& system);

 protected:
  int_type underflow() override;

 private:
  char buffer_[4096];
  system_calls& system_;
  void* console_;  // the console that standard input is, or null: a pipe, a file, POSIX
  utf16_decoding decoding_;
};

// Standard output, buffered here and written out when the buffer fills or on pubsync(). On
// Windows a file or pipe is written in the C runtime's text mode, where every LF becomes CR LF,
// and a console in characters.
class standard_output_buffer : public std::streambuf {
 public:
  explicit standard_output_buffer(system_calls& system);

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  // Writes the buffered bytes and empties the buffer, or throws.
  void write_out();

  char buffer_[4096];
  system_calls& system_;
  void* console_;  // the console that standard output is, or null
  utf8_decoding decoding_;
};

// Standard error, unbuffered: the bytes of one sputn() go to the system in one write (more only
// if the system takes fewer), so a line handed over whole is not torn by the lines of other
// processes that share the stream; on a console, one WriteConsoleW. A failed write is reported
// as the usual short count, never by an exception: whoever writes there has nowhere else to say
// that it failed.
class standard_error_buffer : public std::streambuf {
 public:
  explicit standard_error_buffer(system_calls& system);

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* bytes, std::streamsize size) override;

 private:
  int write(const char* bytes, std::size_t size);

  system_calls& system_;
  void* console_;  // the console that standard error is, or null
  utf8_decoding decoding_;
};
