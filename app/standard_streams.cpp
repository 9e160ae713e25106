#include "standard_streams.h"

#include <algorithm>
#include <cerrno>

#ifdef _WIN32
#include <io.h>
#include <stdlib.h>
#else
#include <poll.h>
#include <unistd.h>

#include <csignal>
#endif

namespace {

constexpr int input_descriptor = 0;
constexpr int output_descriptor = 1;
constexpr int error_descriptor = 2;

// The most one call asks of the system: the C runtime on Windows counts in an int.
constexpr std::size_t largest_transfer = std::size_t{1} << 30;

// What one call of the system did: bytes moved, or the errno value of its failure.
struct transfer {
  std::size_t bytes;
  int error;
};

#ifdef _WIN32

transfer read_some(int descriptor, char* buffer, std::size_t size) {
  const int got = _read(descriptor, buffer, static_cast<unsigned>(size));
  return got < 0 ? transfer{0, errno} : transfer{static_cast<std::size_t>(got), 0};
}

// A pipe whose reader has gone fails a write with ERROR_BROKEN_PIPE, ERROR_NO_DATA ("the pipe
// is being closed") or, under Wine, ERROR_PIPE_NOT_CONNECTED, and the C runtime turns only the
// first into EPIPE: all three are a broken pipe here, as EPIPE is on POSIX.
constexpr unsigned long error_broken_pipe = 109;
constexpr unsigned long error_no_data = 232;
constexpr unsigned long error_pipe_not_connected = 233;

transfer write_some(int descriptor, const char* bytes, std::size_t size) {
  const int put = _write(descriptor, bytes, static_cast<unsigned>(size));
  if (put >= 0) {
    return {static_cast<std::size_t>(put), 0};
  }
  const unsigned long system_error = _doserrno;
  const bool reader_gone = system_error == error_broken_pipe || system_error == error_no_data ||
                           system_error == error_pipe_not_connected;
  return {0, reader_gone ? EPIPE : errno};
}

// The C runtime's descriptors never report EAGAIN, so there is nothing to wait for.
int wait_until_ready(int, bool) {
  return 0;
}

#else

transfer read_some(int descriptor, char* buffer, std::size_t size) {
  const ssize_t got = ::read(descriptor, buffer, size);
  return got < 0 ? transfer{0, errno} : transfer{static_cast<std::size_t>(got), 0};
}

transfer write_some(int descriptor, const char* bytes, std::size_t size) {
  const ssize_t put = ::write(descriptor, bytes, size);
  return put < 0 ? transfer{0, errno} : transfer{static_cast<std::size_t>(put), 0};
}

// A descriptor that a parent process left non-blocking says EAGAIN rather than wait: waits for
// it here as a blocking one would. Returns 0, or the errno value of a failed wait.
int wait_until_ready(int descriptor, bool for_reading) {
  pollfd ready{descriptor, static_cast<short>(for_reading ? POLLIN : POLLOUT), 0};
  return poll(&ready, 1, -1) < 0 && errno != EINTR ? errno : 0;
}

#endif

bool must_wait(int error) {
  return error == EAGAIN || error == EWOULDBLOCK;
}

// One call of the system on `descriptor`, asked again while it is interrupted by a signal or
// would have had to wait (EAGAIN, on a descriptor left non-blocking): neither is a failure.
template <typename Call>
transfer retried(int descriptor, bool for_reading, Call call) {
  for (;;) {
    const transfer done = call();
    if (done.error == EINTR) {
      continue;
    }
    if (must_wait(done.error)) {
      if (const int error = wait_until_ready(descriptor, for_reading)) {
        return {0, error};
      }
      continue;
    }
    return done;
  }
}

// Reads what is there, at least one byte, or none at the end of input.
transfer read_input(char* buffer, std::size_t size) {
  return retried(input_descriptor, true, [&] {
    return read_some(input_descriptor, buffer, std::min(size, largest_transfer));
  });
}

// Writes every one of `size` bytes; returns 0, or the errno value of the failure that stopped it.
int write_all(int descriptor, const char* bytes, std::size_t size) {
  while (size > 0) {
    const transfer put = retried(descriptor, false, [&] {
      return write_some(descriptor, bytes, std::min(size, largest_transfer));
    });
    if (put.error != 0) {
      return put.error;
    }
    // A write that moves nothing and names no error would be asked again forever.
    if (put.bytes == 0) {
      return EIO;
    }
    bytes += put.bytes;
    size -= put.bytes;
  }
  return 0;
}

[[noreturn]] void throw_system_error(int error, const char* what) {
  throw std::system_error(error, std::generic_category(), what);
}

}  // namespace

void prepare_standard_streams() {
#ifndef _WIN32
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
#endif
}

standard_input_buffer::standard_input_buffer() {
  setg(buffer_, buffer_, buffer_);
}

standard_input_buffer::int_type standard_input_buffer::underflow() {
  if (gptr() < egptr()) {
    return traits_type::to_int_type(*gptr());
  }
  const transfer got = read_input(buffer_, sizeof buffer_);
  if (got.error != 0) {
    throw_system_error(got.error, "read");
  }
  if (got.bytes == 0) {
    return traits_type::eof();
  }
  setg(buffer_, buffer_, buffer_ + got.bytes);
  return traits_type::to_int_type(buffer_[0]);
}

standard_output_buffer::standard_output_buffer() {
  setp(buffer_, buffer_ + sizeof buffer_);
}

void standard_output_buffer::write_out() {
  const auto size = static_cast<std::size_t>(pptr() - pbase());
  setp(buffer_, buffer_ + sizeof buffer_);
  if (const int error = write_all(output_descriptor, buffer_, size)) {
    throw_system_error(error, "write");
  }
}

standard_output_buffer::int_type standard_output_buffer::overflow(int_type c) {
  write_out();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int standard_output_buffer::sync() {
  write_out();
  return 0;
}

standard_error_buffer::int_type standard_error_buffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) {
    return traits_type::not_eof(c);
  }
  const char byte = traits_type::to_char_type(c);
  return write_all(error_descriptor, &byte, 1) == 0 ? c : traits_type::eof();
}

std::streamsize standard_error_buffer::xsputn(const char* bytes, std::streamsize size) {
  return write_all(error_descriptor, bytes, static_cast<std::size_t>(size)) == 0 ? size : 0;
}
