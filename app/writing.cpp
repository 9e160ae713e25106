#include "writing.h"

#include <ostream>

#include "utf8_sequences.h"

namespace {

// Runs `operation` on the output's buffer. A failure it reports (by returning false) or throws
// becomes a write_failure, and so does an output with no buffer: one that is not open at all.
template <typename Operation>
void write_through(std::ostream& out, Operation operation) {
  std::streambuf* buffer = out.rdbuf();
  if (buffer == nullptr) {
    throw write_failure(std::make_error_code(std::errc::bad_file_descriptor), "write");
  }
  try {
    if (operation(*buffer)) {
      return;
    }
  } catch (const std::system_error& failure) {
    throw write_failure(failure.code(), "write");
  }
  throw write_failure(std::make_error_code(std::io_errc::stream), "write");
}

// The longest start of `text` that fits in `room` bytes and ends between two characters.
std::string_view cut_to_fit(std::string_view text, std::size_t room) {
  if (text.size() <= room) {
    return text;
  }
  std::size_t size = room;
  while (size > 0 && is_utf8_continuation(static_cast<unsigned char>(text[size]))) {
    --size;
  }
  return text.substr(0, size);
}

}  // namespace

void put(std::ostream& out, std::string_view text) {
  const auto size = static_cast<std::streamsize>(text.size());
  write_through(out,
                [&](std::streambuf& buffer) { return buffer.sputn(text.data(), size) == size; });
}

void deliver(std::ostream& out) {
  write_through(out, [](std::streambuf& buffer) { return buffer.pubsync() == 0; });
}

void put_count(std::ostream& out, std::uint64_t count) {
  put(out, decimal(count).text());
}

error_line& error_line::operator<<(std::string_view text) {
  append(cut_to_fit(text, capacity - size_));
  return *this;
}

error_line& error_line::reason_then(std::string_view reason, std::string_view end) {
  const std::size_t room = capacity - size_;
  append(cut_to_fit(reason, room > end.size() ? room - end.size() : 0));
  return *this << end;
}

void tell(std::ostream& err, const error_line& line) {
  std::streambuf* buffer = err.rdbuf();
  if (buffer == nullptr) {
    return;
  }
  const std::string_view text = line.text();
  const auto size = static_cast<std::streamsize>(text.size());
  try {
    if (buffer->sputn(text.data(), size) == size) {
      buffer->pubsync();
    }
  } catch (...) {
  }
}
