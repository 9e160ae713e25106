/*
 * Carries iostream reads and writes to the system's calls on descriptors 0, 1 and 2. Each buffer
 * asks once, when built, whether its descriptor is a console, and that answer picks the converting
 * or the plain byte route from then on. Output held in the buffer leaves only through overflow or
 * sync, so the last bytes need a flush before the buffer is destroyed.
 */
#include "standard_streams.h"

#include <system_error>

#include "stream_transfers.h"

namespace {

[[noreturn]] void throw_system_error(int error, const char* what) {
  // The value is an errno, so the generic category lets it match std::errc conditions on Windows
  // too.
  throw std::system_error(error, std::generic_category(), what);
}

}  // namespace

standard_input_buffer::standard_input_buffer(system_calls& system)
    : system_(system), console_(system.console_behind(input_descriptor)) {
  // An empty get area sends the first read to underflow.
  setg(buffer_, buffer_, buffer_);
}

standard_input_buffer::int_type standard_input_buffer::underflow() {
  static_assert(sizeof buffer_ >= utf8_room(console_read_units));
  if (gptr() < egptr()) {
    return traits_type::to_int_type(*gptr());
  }
  const transfer got =
      console_ != nullptr
          ? read_from_console(system_, console_, buffer_, decoding_)
          : read_from_descriptor(system_, input_descriptor, buffer_, sizeof buffer_);
  if (got.error != 0) {
    throw_system_error(got.error, "read");
  }
  if (got.count == 0) {
    return traits_type::eof();
  }
  setg(buffer_, buffer_, buffer_ + got.count);
  return traits_type::to_int_type(buffer_[0]);
}

standard_output_buffer::standard_output_buffer(system_calls& system)
    : system_(system), console_(system.console_behind(output_descriptor)) {
  setp(buffer_, buffer_ + sizeof buffer_);
}

void standard_output_buffer::write_out() {
  const auto size = static_cast<std::size_t>(pptr() - pbase());
  // Emptied once the size is taken but before the write: if that throws, these bytes are dropped,
  // not sent again by a later flush.
  setp(buffer_, buffer_ + sizeof buffer_);
  const int error = console_ != nullptr
                        ? write_all_to_console(system_, console_, buffer_, size, decoding_)
                        : write_all_to_descriptor(system_, output_descriptor, buffer_, size);
  if (error != 0) {
    throw_system_error(error, "write");
  }
}

standard_output_buffer::int_type standard_output_buffer::overflow(int_type c) {
  write_out();
  // After 4096 buffered bytes the 4097th arrives as c and becomes the first of the emptied buffer;
  // eof only flushes.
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

standard_error_buffer::standard_error_buffer(system_calls& system)
    : system_(system), console_(system.console_behind(error_descriptor)) {}

int standard_error_buffer::write(const char* bytes, std::size_t size) {
  return console_ != nullptr ? write_all_to_console(system_, console_, bytes, size, decoding_)
                             : write_all_to_descriptor(system_, error_descriptor, bytes, size);
}

// No put area is ever set, so each sputc lands here as a one-byte write.
standard_error_buffer::int_type standard_error_buffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) {
    return traits_type::not_eof(c);
  }
  const char byte = traits_type::to_char_type(c);
  return write(&byte, 1) == 0 ? c : traits_type::eof();
}

std::streamsize standard_error_buffer::xsputn(const char* bytes, std::streamsize size) {
  // A failure counts as 0 even if the system took some bytes first.
  return write(bytes, static_cast<std::size_t>(size)) == 0 ? size : 0;
}
