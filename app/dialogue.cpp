#include "dialogue.h"

#include <algorithm>
#include <charconv>
#include <istream>
#include <iterator>
#include <limits>
#include <new>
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
constexpr std::string_view out_of_memory_before = "qelvaris：内存不足，无法计算 ";
constexpr std::string_view out_of_memory_after = " 位。\n";

// Exactly the six ASCII whitespace bytes; the classic isspace() is not used because its
// answer for bytes of 0x80 and above depends on the locale and on the signedness of char.
bool is_word_separator(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// At most this many bytes of a rejected answer are echoed back; a pasted novel is cut short.
constexpr std::size_t echo_limit = 64;

unsigned char byte_at(std::string_view text, std::size_t i) {
  return static_cast<unsigned char>(text[i]);
}

// Length of the well-formed UTF-8 sequence that `text` starts with, or 0 if it starts with
// none: a stray continuation byte, an overlong form, a surrogate, a code point beyond
// U+10FFFF, or a sequence cut short. The second byte's range rules out the bad forms.
std::size_t utf8_sequence_length(std::string_view text) {
  const unsigned char lead = byte_at(text, 0);
  if (lead < 0x80) {
    return 1;
  }
  std::size_t length = 0;
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    second_low = lead == 0xE0 ? 0xA0 : 0x80;
    second_high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    second_low = lead == 0xF0 ? 0x90 : 0x80;
    second_high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (text.size() < length || byte_at(text, 1) < second_low || byte_at(text, 1) > second_high) {
    return 0;
  }
  for (std::size_t i = 2; i < length; ++i) {
    if ((byte_at(text, i) & 0xC0) != 0x80) {
      return 0;
    }
  }
  return length;
}

// C0 controls, DEL and the C1 controls U+0080 to U+009F (which some terminals obey in their
// UTF-8 form too), and the backslash, which would make the escapes ambiguous.
bool must_be_escaped(std::string_view character) {
  if (character.size() == 2) {
    return byte_at(character, 0) == 0xC2 && byte_at(character, 1) < 0xA0;
  }
  const unsigned char byte = byte_at(character, 0);
  return character.size() == 1 && (byte < 0x20 || byte == 0x7F || byte == '\\');
}

void append_escaped(std::string& echo, std::string_view bytes) {
  constexpr std::string_view hex = "0123456789ABCDEF";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    echo += "\\x";
    echo += hex[byte >> 4];
    echo += hex[byte & 0xF];
  }
}

// Shows a rejected answer on the terminal without letting its bytes act on it: control
// characters, the backslash and every byte that is not part of well-formed UTF-8 become \xHH
// escapes, so what reaches the terminal is always valid UTF-8 text. A long answer is cut
// after at most echo_limit of its bytes, never inside a character.
std::string printable_echo(std::string_view answer) {
  std::string echo;
  std::size_t at = 0;
  while (at < answer.size()) {
    const std::size_t length = utf8_sequence_length(answer.substr(at));
    const std::string_view piece = answer.substr(at, std::max<std::size_t>(length, 1));
    if (at + piece.size() > echo_limit) {
      break;
    }
    if (length == 0 || must_be_escaped(piece)) {
      append_escaped(echo, piece);
    } else {
      echo += piece;
    }
    at += piece.size();
  }
  if (at < answer.size()) {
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

void write_text(std::ostream& out, std::string_view text) {
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Writes `count` in decimal from a buffer on the stack: this also serves the out-of-memory
// line, which is written when the heap may have nothing left to give.
void write_count(std::ostream& out, std::uint64_t count) {
  char digits[std::numeric_limits<std::uint64_t>::digits10 + 1];
  const char* end = std::to_chars(std::begin(digits), std::end(digits), count).ptr;
  write_text(out, std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

// "qelvaris：内存不足，无法计算 <count> 位。", in the style of the rejected-count line.
void write_out_of_memory_line(std::ostream& err, std::uint64_t count) {
  write_text(err, out_of_memory_before);
  write_count(err, count);
  write_text(err, out_of_memory_after);
  err.flush();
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
    return rejected_count_status;
  } catch (const std::out_of_range&) {
    err << rejected_count_line(answer, true) << std::flush;
    return rejected_count_status;
  }

  // Flushed so that the line is on screen for the whole computation.
  write_text(out, progress_before);
  write_count(out, count);
  write_text(out, progress_after);
  out.flush();

  // The decimals live only inside this statement: they are released before the result line
  // is built. An allocation that fails in the computation has released the computation's own
  // memory by the time it arrives here, but what is left may still be too little for anything
  // that allocates, so the line that reports it is written without allocating.
  std::optional<std::size_t> match;
  try {
    match = find_key(compute(count), key);
  } catch (const std::bad_alloc&) {
    write_out_of_memory_line(err, count);
    return out_of_memory_status;
  }
  out << result_line(match);
  return 0;
}
