#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <system_error>

// The two answers of the dialogue, read from the input stream's buffer directly. A buffer
// reports a read that failed by throwing std::system_error with the system's reason; the end of
// input is not a failure.

inline constexpr std::uint64_t default_count = 10000;
inline constexpr std::uint64_t min_count = 100;
inline constexpr std::uint64_t max_count = 100000;

// Thrown by the reading functions when standard input could not be read, with the reason: the
// stream's buffer threw, or the stream has no buffer at all.
class read_failure : public std::system_error {
 public:
  using std::system_error::system_error;
};

// No count is larger than max_count, so no key longer than that is ever found: a key is kept up
// to one byte beyond, and whatever follows changes nothing.
inline constexpr std::size_t longest_key = max_count + 1;

// Reads the birthday answer and returns its search key. The answer is one word: space, tab, line
// feed, carriage return, vertical tab and form feed are skipped, then the bytes up to the next of
// those or the end of input are taken (bytes of 0x80 and above are never whitespace). Every '/' is
// left out and nothing else is checked or changed; the key is cut after longest_key bytes. Returns
// "" when input ends before a word begins, and for every read after the end of input.
std::string read_search_key(std::istream& in);

// What is kept of the count answer, however long the word: enough to settle the count exactly as
// the whole word would, and enough of its start to echo it.
struct count_answer {
  bool given = false;  // a word was read
  // What std::stoull reads of the word: an optional sign, then its digits, up to the first other
  // byte. A run of leading zeros is kept as one zero, and the digits after it are cut after
  // enough of them to exceed 64 bits, which they then do whatever follows.
  std::string number_text;
  // The word's first bytes, enough to echo it cut short the way the whole word would be.
  std::string head;
};

// Reads the count answer, one word by the rules of read_search_key.
count_answer read_count_answer(std::istream& in);

// No answer gives the default; otherwise the answer is converted by std::stoull in base 10
// (throwing std::invalid_argument or std::out_of_range as it does) and clamped to
// min_count..max_count.
std::uint64_t settle_count(const count_answer& answer);
