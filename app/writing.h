#pragma once

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <iterator>
#include <limits>
#include <string_view>
#include <system_error>

// Writing to the output streams' buffers directly. A buffer reports a write that failed by
// throwing std::system_error with the system's reason; one that accepts fewer bytes than it is
// given, or whose sync fails, has failed too, for a reason it does not say.

// A write to the output that failed, with the reason; only run_dialogue sees it.
class write_failure : public std::system_error {
 public:
  using std::system_error::system_error;
};

// Writes all of `text` to the output's buffer, or throws write_failure.
void put(std::ostream& out, std::string_view text);

// Hands what the output's buffer holds on, so that the user sees it now, or throws
// write_failure.
void deliver(std::ostream& out);

// A number in decimal, held on the stack: it also serves the out-of-memory line, which is
// written when the heap may have nothing left to give.
class decimal {
 public:
  explicit decimal(std::uint64_t value)
      : end_(std::to_chars(std::begin(digits_), std::end(digits_), value).ptr) {}
  std::string_view text() const {
    return std::string_view(digits_, static_cast<std::size_t>(end_ - digits_));
  }

 private:
  char digits_[std::numeric_limits<std::uint64_t>::digits10 + 1];
  const char* end_;
};

// Writes `count` in decimal to the output's buffer, or throws write_failure.
void put_count(std::ostream& out, std::uint64_t count);

// One line for standard error, built in a fixed buffer so that it reaches the system in one
// write. Several runs may share one standard error (xargs -P, a CI log), and a line written in
// pieces is torn by theirs; a write to a pipe of at most 512 bytes, the least PIPE_BUF that POSIX
// allows, is never interleaved with another. Built without allocating, it also serves the
// out-of-memory line. The longest line is the rejected count's: about 70 bytes of text around
// an echo of at most 64 bytes, each shown as at most 4, and the ellipsis.
class error_line {
 public:
  static constexpr std::size_t capacity = 512;

  // Appends as much of `text` as fits, cut between two characters.
  error_line& operator<<(std::string_view text);

  // Appends `reason`, cut so that `end` still fits after it, then `end`.
  error_line& reason_then(std::string_view reason, std::string_view end);

  std::string_view text() const { return std::string_view(bytes_.data(), size_); }

 private:
  void append(std::string_view text) {
    text.copy(bytes_.data() + size_, text.size());
    size_ += text.size();
  }

  std::array<char, capacity> bytes_{};
  std::size_t size_ = 0;
};

// Hands `line` to the error stream's buffer in one call, and on. Nothing here throws: a failure
// to write it has nowhere left to be told (the status says it all), and an exception thrown for
// it would need memory that may be gone, or end the process while it unwinds. A buffer that
// throws (the program's own never does) is let be.
void tell(std::ostream& err, const error_line& line);
