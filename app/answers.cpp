#include "answers.h"

#include <algorithm>
#include <istream>
#include <limits>
#include <stdexcept>
#include <utility>

#include "echo.h"

namespace {

// Exactly the six ASCII whitespace bytes; the classic isspace() is not used because its
// answer for bytes of 0x80 and above depends on the locale and on the signedness of char.
bool is_word_separator(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Skips whitespace, then hands each byte of one word to `take`. Reads the stream buffer
// directly: skipped whitespace, however much, is never stored, and `take` decides what of the
// word is. Returns whether input ended.
template <typename Take>
bool scan_word(std::streambuf& buffer, Take&& take) {
  using traits = std::streambuf::traits_type;
  int c = buffer.sgetc();
  while (c != traits::eof() && is_word_separator(c)) {
    c = buffer.snextc();
  }
  while (c != traits::eof() && !is_word_separator(c)) {
    take(traits::to_char_type(c));
    c = buffer.snextc();
  }
  return c == traits::eof();
}

// Reads one word into `take`, by the rules of read_search_key. A failed read is a read_failure,
// and so is a stream with no buffer: a standard input that is not open at all.
template <typename Take>
void read_word(std::istream& in, Take&& take) {
  // Once input has ended, every later answer is empty, even on a terminal that would let
  // the user type on after Ctrl-D.
  if (in.eof()) {
    return;
  }
  std::streambuf* buffer = in.rdbuf();
  if (buffer == nullptr) {
    throw read_failure(std::make_error_code(std::errc::bad_file_descriptor), "read");
  }
  bool input_ended = false;
  try {
    input_ended = scan_word(*buffer, take);
  } catch (const std::system_error& failure) {
    throw read_failure(failure.code(), "read");
  }
  if (input_ended) {
    in.setstate(std::ios::eofbit);
  }
}

// A key grows a byte at a time; one that outgrows this is a long one, and gets room for the
// longest key at once, so that the string never holds more than about that much, even while it
// moves.
constexpr std::size_t short_key_size = 4096;

void append_to_key(std::string& key, char c) {
  if (c == '/' || key.size() == longest_key) {
    return;
  }
  if (key.size() == key.capacity() && key.size() >= short_key_size) {
    key.reserve(longest_key);
  }
  key.push_back(c);
}

// The significant digits kept of a count answer: 21 digits with no leading zero are at least
// 10^20, beyond 2^64 - 1, and so is any longer run: cut there, it stays out of range.
constexpr std::size_t most_significant_digits = std::numeric_limits<std::uint64_t>::digits10 + 2;

// Builds a count_answer from the bytes of the word, one at a time, as std::stoull would read
// the whole word: an optional sign first, then digits up to the first byte that is not one.
class count_answer_builder {
 public:
  void add(char c) {
    answer_.given = true;
    if (answer_.head.size() < echo_head_size) {
      answer_.head.push_back(c);
    }
    if (at_start_ && (c == '+' || c == '-')) {
      answer_.number_text.push_back(c);
    } else if (in_number_ && is_digit(c)) {
      add_digit(c);
    } else {
      in_number_ = false;
    }
    at_start_ = false;
  }

  count_answer take() { return std::move(answer_); }

 private:
  void add_digit(char c) {
    if (significant_digits_ == 0 && c == '0') {
      if (!zero_kept_) {
        answer_.number_text.push_back('0');
        zero_kept_ = true;
      }
    } else if (significant_digits_ < most_significant_digits) {
      answer_.number_text.push_back(c);
      ++significant_digits_;
    }
  }

  count_answer answer_;
  bool at_start_ = true;
  bool in_number_ = true;
  bool zero_kept_ = false;
  std::size_t significant_digits_ = 0;
};

}  // namespace

std::string read_search_key(std::istream& in) {
  std::string key;
  read_word(in, [&key](char c) { append_to_key(key, c); });
  return key;
}

count_answer read_count_answer(std::istream& in) {
  count_answer_builder builder;
  read_word(in, [&builder](char c) { builder.add(c); });
  return builder.take();
}

std::uint64_t settle_count(const count_answer& answer) {
  if (!answer.given) {
    return default_count;
  }
  // stoull follows strtoull: optional sign, base-10 digits, trailing bytes ignored, and a
  // '-' negates modulo 2^64, so "-1" is the largest value and clamps to max_count.
  const std::uint64_t value = std::stoull(answer.number_text, nullptr, 10);
  return std::clamp(value, min_count, max_count);
}
