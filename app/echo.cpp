#include "echo.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

#include "combining_marks.h"
#include "utf8_sequences.h"

namespace {

unsigned char byte_at(std::string_view text, std::size_t i) {
  return static_cast<unsigned char>(text[i]);
}

// Length of the well-formed UTF-8 sequence that `text` starts with, or 0 if it starts with
// none: a stray continuation byte, an overlong form, a surrogate, a code point beyond
// U+10FFFF, or a sequence cut short. The second byte's range rules out the bad forms.
std::size_t utf8_sequence_length(std::string_view text) {
  const std::optional<utf8_lead> lead = utf8_lead_of(byte_at(text, 0));
  if (!lead) {
    return 0;
  }
  const std::size_t length = 1 + static_cast<std::size_t>(lead->continuation_bytes);
  if (length == 1) {
    return 1;
  }
  if (text.size() < length || byte_at(text, 1) < lead->lowest_second ||
      byte_at(text, 1) > lead->highest_second) {
    return 0;
  }
  for (std::size_t i = 2; i < length; ++i) {
    if (!is_utf8_continuation(byte_at(text, i))) {
      return 0;
    }
  }
  return length;
}

// The code point of one well-formed UTF-8 sequence.
char32_t code_point(std::string_view character) {
  char32_t point = utf8_lead_of(byte_at(character, 0))->code_point_bits;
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

// Unicode's Default_Ignorable_Code_Point, from DerivedCoreProperties.txt of Unicode 14.0.0, the
// version combining_marks.h is generated from: the characters a terminal draws as nothing, among
// them the zero-width space that a copy and paste brings along and the bidirectional marks,
// embeddings, overrides and isolates that reorder the rest of the line.
constexpr code_point_range default_ignorable[] = {
    {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C}, {0x115F, 0x1160}, {0x17B4, 0x17B5},
    {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E}, {0x2060, 0x206F}, {0x3164, 0x3164},
    {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

// Characters that act on the line yet are not default-ignorable (UnicodeData.txt, Unicode
// 14.0.0): the line and paragraph separators U+2028 and U+2029, which break it, and the format
// characters U+FFF9 to U+FFFB of interlinear annotation, which may hide the text between them.
constexpr code_point_range line_formatting[] = {{0x2028, 0x2029}, {0xFFF9, 0xFFFB}};

// A mark (general category M: Mn, Mc, Me), which a terminal draws on or beside the character
// before it: first in the echo, that would be the opening quote, and right after an escape the
// escape's last hex digit (\xBE and U+0302 would show as \xBÊ, a different escape). The ranges
// are in order and apart, so the one that could hold `point` is the last that starts at or
// before it.
bool is_mark(char32_t point) {
  const auto after = std::upper_bound(
      std::begin(combining_marks), std::end(combining_marks), point,
      [](char32_t p, const std::pair<char32_t, char32_t>& range) { return p < range.first; });
  return after != std::begin(combining_marks) && point <= std::prev(after)->second;
}

// C0 controls, DEL and the C1 controls U+0080 to U+009F (which some terminals obey in their
// UTF-8 form too), the invisible and line-formatting characters above, the backslash, which
// would make the escapes ambiguous, and the double quote, which would seem to end the echo
// early. A mark is escaped too where nothing it could belong to stands before it:
// at the start of the echo, or right after an escape.
bool must_be_escaped(std::string_view character, bool after_quote_or_escape) {
  const char32_t point = code_point(character);
  return point < 0x20 || (point >= 0x7F && point < 0xA0) || point == '\\' || point == '"' ||
         is_in(point, default_ignorable) || is_in(point, line_formatting) ||
         (after_quote_or_escape && is_mark(point));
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

}  // namespace

std::string printable_echo(std::string_view head) {
  std::string echo;
  std::size_t at = 0;
  bool after_quote_or_escape = true;
  while (at < head.size()) {
    const std::size_t length = utf8_sequence_length(head.substr(at));
    const std::string_view piece = head.substr(at, std::max<std::size_t>(length, 1));
    if (at + piece.size() > echo_limit) {
      break;
    }
    after_quote_or_escape = length == 0 || must_be_escaped(piece, after_quote_or_escape);
    if (after_quote_or_escape) {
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
