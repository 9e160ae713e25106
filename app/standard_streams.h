#pragma once

// The process's standard streams as stream buffers: the one place where the program calls the
// operating system, so that the dialogue reads the same on every platform.
//
// A read or a write that the system refuses throws std::system_error with the system's error
// code, and the end of input is the end of the stream as usual: the dialogue can always tell
// the two apart, and say why a run failed. A reader of standard output that has gone away (a
// broken pipe) is the error std::errc::broken_pipe on every platform.

#include <cstddef>
#include <streambuf>
#include <system_error>

// Call once at start, before the streams are used. On POSIX it ignores SIGPIPE, so that writing
// to a pipe nobody reads fails with EPIPE instead of killing the process, and SIGXFSZ, so that
// writing a file beyond the size limit (ulimit -f) fails with EFBIG and is told like any other
// failed write.
void prepare_standard_streams();

// Standard input. A read that would block on a descriptor left non-blocking by the parent is
// waited for and read on; an interrupted read is read again. On Windows the C runtime's text
// mode stays: CR LF arrives as LF, and Ctrl-Z at a console ends the input.
class standard_input_buffer : public std::streambuf {
 public:
  standard_input_buffer();

 protected:
  int_type underflow() override;

 private:
  char buffer_[4096];
};

// Standard output, buffered here and written out when the buffer fills or on pubsync(). On
// Windows the C runtime's text mode stays: every LF reaches a file or pipe as CR LF.
class standard_output_buffer : public std::streambuf {
 public:
  standard_output_buffer();

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  // Writes the buffered bytes and empties the buffer, or throws.
  void write_out();

  char buffer_[4096];
};

// Standard error, unbuffered: the bytes of one sputn() go to the system in one write (more only
// if the system takes fewer), so a line handed over whole is not torn by the lines of other
// processes that share the stream. A failed write is reported as the usual short count, never by
// an exception: whoever writes there has nowhere else to say that it failed.
class standard_error_buffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* bytes, std::streamsize size) override;
};
