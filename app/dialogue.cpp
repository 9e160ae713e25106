#include "dialogue.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <istream>
#include <iterator>
#include <limits>
#include <new>
#include <ostream>
#include <stdexcept>
#include <utility>

namespace {

// The texts are UTF-8 bytes, written as they stand. Several characters that look like ASCII
// are full-width: the colons (U+FF1A), the parentheses (U+FF08, U+FF09) and the exclamation
// mark (U+FF01) and comma (U+FF0C); the found and not-found lines end with U+3002, and pi is
// U+03C0.
constexpr std::string_view title_line = "Qelvaris\n";
constexpr std::string_view birthday_prompt = "生日 yyyy/mm/dd：";
constexpr std::string_view count_prompt = "搜索位数（默认 10000）：";
constexpr std::string_view progress_before = "计算中：";
constexpr std::string_view progress_after = " 位...\n";
constexpr std::string_view found_before = "找到了！位于 π 小数点后第 ";
constexpr std::string_view found_after = " 位。\n";
constexpr std::string_view not_found_line = "这次还没找到，但你依然是独一无二的数字。\n";

// The lines on standard error, in the style of the rejected-count line. The failures of reading
// and writing name the system's reason between the parentheses.
constexpr std::string_view out_of_memory_before = "qelvaris：内存不足，无法计算 ";
constexpr std::string_view out_of_memory_after = " 位。\n";
constexpr std::string_view out_of_memory_line = "qelvaris：内存不足，无法继续。\n";
constexpr std::string_view read_failed_before = "qelvaris：无法读取标准输入（";
constexpr std::string_view write_failed_before = "qelvaris：无法写入标准输出（";
constexpr std::string_view reason_after = "）。\n";

// A write to the output that failed, with the reason; only run_dialogue sees it.
class write_failure : public std::system_error {
 public:
  using std::system_error::system_error;
};

// Exactly the six ASCII whitespace bytes; the classic isspace() is not used because its
// answer for bytes of 0x80 and above depends on the locale and on the signedness of char.
bool is_word_separator(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// ---------------------------------------------------------------------------------------------
// Reading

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
constexpr std::size_t short_key = 4096;

void append_to_key(std::string& key, char c) {
  if (c == '/' || key.size() == longest_key) {
    return;
  }
  if (key.size() == key.capacity() && key.size() >= short_key) {
    key.reserve(longest_key);
  }
  key.push_back(c);
}

// At most this many bytes of a rejected answer are echoed back; a pasted novel is cut short.
constexpr std::size_t echo_limit = 64;
// The echo needs a character that starts inside the limit whole, to tell whether it fits: the
// head of an answer reaches up to 3 bytes beyond, for a 4-byte character at the last byte.
constexpr std::size_t echo_head_size = echo_limit + 3;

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
      answer_.number.push_back(c);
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
        answer_.number.push_back('0');
        zero_kept_ = true;
      }
    } else if (significant_digits_ < most_significant_digits) {
      answer_.number.push_back(c);
      ++significant_digits_;
    }
  }

  count_answer answer_;
  bool at_start_ = true;
  bool in_number_ = true;
  bool zero_kept_ = false;
  std::size_t significant_digits_ = 0;
};

// ---------------------------------------------------------------------------------------------
// The echo of a rejected answer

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

// The code point of one well-formed UTF-8 sequence.
char32_t code_point(std::string_view character) {
  constexpr unsigned char lead_bits[] = {0x7F, 0x1F, 0x0F, 0x07};
  char32_t point = byte_at(character, 0) & lead_bits[character.size() - 1];
  for (std::size_t i = 1; i < character.size(); ++i) {
    point = point << 6 | (byte_at(character, i) & 0x3F);
  }
  return point;
}

// A range of code points, both ends included.
struct code_point_range {
  char32_t first;
  char32_t last;
};

template <std::size_t size>
bool is_in(char32_t point, const code_point_range (&ranges)[size]) {
  return std::any_of(std::begin(ranges), std::end(ranges), [point](const code_point_range& r) {
    return point >= r.first && point <= r.last;
  });
}

// Unicode's Default_Ignorable_Code_Point, from DerivedCoreProperties.txt (Unicode 15.0): the
// characters a terminal draws as nothing, among them the zero-width space that a copy and
// paste brings along and the bidirectional marks, embeddings, overrides and isolates that
// reorder the rest of the line.
constexpr code_point_range default_ignorable[] = {
    {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C}, {0x115F, 0x1160}, {0x17B4, 0x17B5},
    {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E}, {0x2060, 0x206F}, {0x3164, 0x3164},
    {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

// Characters that act on the line yet are not default-ignorable (UnicodeData.txt, Unicode
// 15.0): the line and paragraph separators U+2028 and U+2029, which break it, and the format
// characters U+FFF9 to U+FFFB of interlinear annotation, which may hide the text between them.
constexpr code_point_range line_formatting[] = {{0x2028, 0x2029}, {0xFFF9, 0xFFFB}};

// Combining marks, which a terminal draws on top of the character before them: first in the
// echo, that would be the opening quote. These are the five blocks that Unicode's Blocks.txt
// names "Combining ...", where the marks written on Latin, Greek and Cyrillic text and on
// symbols live; the vowel signs of other scripts are left as they are, since their whole list
// runs to some 300 ranges.
constexpr code_point_range combining_blocks[] = {
    {0x0300, 0x036F}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x20D0, 0x20FF}, {0xFE20, 0xFE2F},
};

// C0 controls, DEL and the C1 controls U+0080 to U+009F (which some terminals obey in their
// UTF-8 form too), the invisible and line-formatting characters above, the backslash, which
// would make the escapes ambiguous, and the double quote, which would seem to end the echo
// early. At the start of the echo a combining mark is escaped too.
bool must_be_escaped(std::string_view character, bool at_start) {
  const char32_t point = code_point(character);
  return point < 0x20 || (point >= 0x7F && point < 0xA0) || point == '\\' || point == '"' ||
         is_in(point, default_ignorable) || is_in(point, line_formatting) ||
         (at_start && is_in(point, combining_blocks));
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
// characters, invisible characters, the backslash, the double quote and every byte that is not
// part of well-formed UTF-8 become \xHH escapes, so what reaches the terminal is always valid UTF-8
// text. A long answer is cut after at most echo_limit of its bytes, never inside a character.
// `head` is the answer's start, echo_head_size bytes of it if it is longer.
std::string printable_echo(std::string_view head) {
  std::string echo;
  std::size_t at = 0;
  while (at < head.size()) {
    const std::size_t length = utf8_sequence_length(head.substr(at));
    const std::string_view piece = head.substr(at, std::max<std::size_t>(length, 1));
    if (at + piece.size() > echo_limit) {
      break;
    }
    if (length == 0 || must_be_escaped(piece, at == 0)) {
      append_escaped(echo, piece);
    } else {
      echo += piece;
    }
    at += piece.size();
  }
  if (at < head.size()) {
    echo += "…";
  }
  return echo;
}

// ---------------------------------------------------------------------------------------------
// Writing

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

// Writes all of `text` to the output's buffer, or throws write_failure.
void put(std::ostream& out, std::string_view text) {
  const auto size = static_cast<std::streamsize>(text.size());
  write_through(out,
                [&](std::streambuf& buffer) { return buffer.sputn(text.data(), size) == size; });
}

// Hands what the output's buffer holds on, so that the user sees it now, or throws
// write_failure.
void deliver(std::ostream& out) {
  write_through(out, [](std::streambuf& buffer) { return buffer.pubsync() == 0; });
}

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

void put_count(std::ostream& out, std::uint64_t count) {
  put(out, decimal(count).text());
}

bool is_continuation_byte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The longest start of `text` that fits in `room` bytes and ends between two characters.
std::string_view cut_to_fit(std::string_view text, std::size_t room) {
  if (text.size() <= room) {
    return text;
  }
  std::size_t size = room;
  while (size > 0 && is_continuation_byte(text[size])) {
    --size;
  }
  return text.substr(0, size);
}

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
  error_line& operator<<(std::string_view text) {
    append(cut_to_fit(text, capacity - size_));
    return *this;
  }

  // Appends `reason`, cut so that `end` still fits after it, then `end`.
  error_line& reason_then(std::string_view reason, std::string_view end) {
    const std::size_t room = capacity - size_;
    append(cut_to_fit(reason, room > end.size() ? room - end.size() : 0));
    return *this << end;
  }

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

// "qelvaris：内存不足，无法计算 <count> 位。"
void tell_out_of_memory(std::ostream& err, std::uint64_t count) {
  tell(err, error_line() << out_of_memory_before << decimal(count).text() << out_of_memory_after);
}

// `before`, the system's reason and the end of the line. The reason's text is the one thing
// here that may need the heap: without it the line still goes out.
void tell_failure(std::ostream& err, std::string_view before, const std::error_code& reason) {
  std::string why;
  try {
    why = reason.message();
  } catch (...) {
  }
  tell(err, (error_line() << before).reason_then(why, reason_after));
}

// ---------------------------------------------------------------------------------------------
// The dialogue

int converse(std::istream& in, std::ostream& out, std::ostream& err, decimals_source compute) {
  // Input is not tied to output, so each prompt is delivered by hand before the program waits.
  put(out, title_line);
  put(out, birthday_prompt);
  deliver(out);
  const std::string key = read_search_key(in);

  put(out, count_prompt);
  deliver(out);
  const count_answer answer = read_count_answer(in);
  std::uint64_t count = 0;
  try {
    count = settle_count(answer);
  } catch (const std::invalid_argument&) {
    tell(err, error_line() << rejected_count_line(answer, false));
    return rejected_count_status;
  } catch (const std::out_of_range&) {
    tell(err, error_line() << rejected_count_line(answer, true));
    return rejected_count_status;
  }

  // Delivered so that the line is on screen for the whole computation.
  put(out, progress_before);
  put_count(out, count);
  put(out, progress_after);
  deliver(out);

  // The decimals live only inside this statement: they are released before the result line
  // is built. An allocation that fails in the computation has released the computation's own
  // memory by the time it arrives here, but what is left may still be too little for anything
  // that allocates, so the line that reports it is written without allocating.
  std::optional<std::size_t> match;
  try {
    match = find_key(compute(count), key);
  } catch (const std::bad_alloc&) {
    tell_out_of_memory(err, count);
    return out_of_memory_status;
  }
  put(out, result_line(match));
  deliver(out);
  return 0;
}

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
  const std::uint64_t value = std::stoull(answer.number, nullptr, 10);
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

std::string rejected_count_line(const count_answer& answer, bool reason_is_range) {
  std::string line = "qelvaris：搜索位数 \"" + printable_echo(answer.head) + "\" ";
  line += reason_is_range ? "太大，超出了可以表示的范围。\n" : "不是数字。\n";
  return line;
}

int run_dialogue(std::istream& in, std::ostream& out, std::ostream& err, decimals_source compute) {
  try {
    return converse(in, out, err, compute);
  } catch (const read_failure& failure) {
    tell_failure(err, read_failed_before, failure.code());
    return input_failed_status;
  } catch (const write_failure& failure) {
    // The reader has gone: there is no one to tell, and nothing went wrong here.
    if (failure.code() == std::errc::broken_pipe) {
      return reader_gone_status;
    }
    tell_failure(err, write_failed_before, failure.code());
    return output_failed_status;
  } catch (const std::bad_alloc&) {
    return report_out_of_memory(err);
  }
}

int report_out_of_memory(std::ostream& err) {
  tell(err, error_line() << out_of_memory_line);
  return out_of_memory_status;
}
