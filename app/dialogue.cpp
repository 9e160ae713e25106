#include "dialogue.h"

#include <algorithm>
#include <istream>
#include <ostream>
#include <stdexcept>

namespace {

// The texts are UTF-8 bytes, written as they stand. Several characters that look like ASCII
// are full-width: the colons (U+FF1A), the parentheses (U+FF08, U+FF09) and the exclamation
// mark (U+FF01) and comma (U+FF0C); the lines end with U+3002, and pi is U+03C0.
constexpr std::string_view title_line = "Qelvaris\n";
constexpr std::string_view birthday_prompt = "生日 yyyy/mm/dd：";
constexpr std::string_view count_prompt = "搜索位数（默认 10000）：";
constexpr std::string_view progress_before = "计算中：";
constexpr std::string_view progress_after = " 位...\n";
constexpr std::string_view found_before = "找到了！位于 π 小数点后第 ";
constexpr std::string_view found_after = " 位。\n";
constexpr std::string_view not_found_line = "这次还没找到，但你依然是独一无二的数字。\n";

// Exactly the six ASCII whitespace bytes; the classic isspace() is not used because its
// answer for bytes of 0x80 and above depends on the locale and on the signedness of char.
bool is_word_separator(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// At most this many bytes of a rejected answer are echoed back; a pasted novel is cut short.
constexpr std::size_t echo_limit = 64;

bool is_utf8_continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Shows a rejected answer on the terminal without letting its bytes act on it: control bytes
// and the backslash become \xHH escapes, and a long answer is cut at a character boundary.
std::string printable_echo(std::string_view answer) {
  std::size_t shown = answer.size();
  if (shown > echo_limit) {
    shown = echo_limit;
    while (shown > 0 && is_utf8_continuation(answer[shown])) {
      --shown;
    }
  }
  std::string echo;
  for (const char c : answer.substr(0, shown)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '\\') {
      constexpr std::string_view hex = "0123456789ABCDEF";
      echo += "\\x";
      echo += hex[byte >> 4];
      echo += hex[byte & 0xF];
    } else {
      echo += c;
    }
  }
  if (shown < answer.size()) {
    echo += "…";
  }
  return echo;
}

// Skips whitespace, then appends the bytes of one word to `word`. Reads the stream buffer
// directly: skipped whitespace, however much, is never stored, and a word needs no memory
// beyond its own string. Returns whether input ended.
bool take_word(std::streambuf& buffer, std::string& word) {
  using traits = std::istream::traits_type;
  int c = buffer.sgetc();
  while (c != traits::eof() && is_word_separator(c)) {
    c = buffer.snextc();
  }
  while (c != traits::eof() && !is_word_separator(c)) {
    word.push_back(traits::to_char_type(c));
    c = buffer.snextc();
  }
  return c == traits::eof();
}

}  // namespace

std::string read_word(std::istream& in) {
  std::string word;
  std::streambuf* buffer = in.rdbuf();
  // Once input has ended, every later answer is empty, even on a terminal that would let
  // the user type on after Ctrl-D.
  if (buffer == nullptr || in.eof()) {
    return word;
  }
  bool input_ended = true;
  try {
    input_ended = take_word(*buffer, word);
  } catch (const std::ios_base::failure&) {
    // A file buffer throws when the read itself fails, as it does when standard input is
    // not open at all. Such an input has nothing more to say: it ends here, like any other,
    // keeping the bytes of the word read so far.
  }
  if (input_ended) {
    in.setstate(std::ios::eofbit);
  }
  return word;
}

std::string search_key(std::string_view birthday) {
  std::string key;
  key.reserve(birthday.size());
  std::copy_if(birthday.begin(), birthday.end(), std::back_inserter(key),
               [](char c) { return c != '/'; });
  return key;
}

std::uint64_t settle_count(const std::string& answer) {
  if (answer.empty()) {
    return default_count;
  }
  // stoull follows strtoull: optional sign, base-10 digits, trailing bytes ignored, and a
  // '-' negates modulo 2^64, so "-1" is the largest value and clamps to max_count.
  const std::uint64_t value = std::stoull(answer, nullptr, 10);
  return std::clamp(value, min_count, max_count);
}

std::optional<std::size_t> find_key(std::string_view decimals, std::string_view key) {
  const std::size_t at = decimals.find(key);
  if (at == std::string_view::npos) {
    return std::nullopt;
  }
  return at;
}

std::string result_line(std::optional<std::size_t> match) {
  if (!match) {
    return std::string(not_found_line);
  }
  // Positions count from 1: the first decimal after the point is position 1.
  std::string line(found_before);
  line += std::to_string(*match + 1);
  line += found_after;
  return line;
}

std::string rejected_count_line(std::string_view answer, bool reason_is_range) {
  std::string line = "qelvaris：搜索位数 \"" + printable_echo(answer) + "\" ";
  line += reason_is_range ? "太大，超出了可以表示的范围。\n" : "不是数字。\n";
  return line;
}

int run_dialogue(std::istream& in, std::ostream& out, std::ostream& err, decimals_source compute) {
  // Input is not tied to output, so each prompt is flushed by hand before the program waits.
  out << title_line << birthday_prompt << std::flush;
  const std::string key = search_key(read_word(in));

  out << count_prompt << std::flush;
  const std::string answer = read_word(in);
  std::uint64_t count = 0;
  try {
    count = settle_count(answer);
  } catch (const std::invalid_argument&) {
    err << rejected_count_line(answer, false) << std::flush;
    return 1;
  } catch (const std::out_of_range&) {
    err << rejected_count_line(answer, true) << std::flush;
    return 1;
  }

  // Flushed so that the line is on screen for the whole computation.
  out << progress_before << std::to_string(count) << progress_after << std::flush;
  const std::string decimals = compute(count);
  out << result_line(find_key(decimals, key));
  return 0;
}
