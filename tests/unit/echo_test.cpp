// The echo of a refused answer (echo.cpp), as the dialogue shows it on standard error.
#include "echo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "case_name.h"
#include "dialogue_run.h"
#include "utf8_edges.h"

namespace {

// A code point in UTF-8.
std::string utf8(char32_t point) {
  const auto byte = [](char32_t bits) { return static_cast<char>(bits); };
  if (point < 0x80) {
    return {byte(point)};
  }
  if (point < 0x800) {
    return {byte(0xC0 | point >> 6), byte(0x80 | (point & 0x3F))};
  }
  if (point < 0x10000) {
    return {byte(0xE0 | point >> 12), byte(0x80 | (point >> 6 & 0x3F)),
            byte(0x80 | (point & 0x3F))};
  }
  return {byte(0xF0 | point >> 18), byte(0x80 | (point >> 12 & 0x3F)),
          byte(0x80 | (point >> 6 & 0x3F)), byte(0x80 | (point & 0x3F))};
}

// Bytes as the echo escapes them.
std::string escaped(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
    text += hex;
  }
  return text;
}

// One character of a refused answer, and whether its echo must show it as \xHH escapes.
struct echoed_character {
  char32_t point;
  bool escaped;
};

// The echo of a refused answer that holds `character` between `before` and `after`, where
// `before` is echoed as `before_echo`.
void expect_echo(const echoed_character& c, const std::string& before,
                 const std::string& before_echo, const std::string& after) {
  SCOPED_TRACE(testing::Message() << "U+" << std::hex << std::uppercase
                                  << static_cast<std::uint32_t>(c.point) << " after \""
                                  << before_echo << "\"");
  const std::string bytes = utf8(c.point);
  const dialogue_run r = run("1953/09/21\n" + before + bytes + after + "\n");
  EXPECT_EQ(r.err, "qelvaris：搜索位数 \"" + before_echo + (c.escaped ? escaped(bytes) : bytes) +
                       after + not_a_number);
}

void expect_echo(const echoed_character& c, const std::string& before, const std::string& after) {
  expect_echo(c, before, before, after);
}

// Characters a terminal draws as nothing, or that act on the line, are escaped wherever they
// stand: both ends of every range of Unicode's Default_Ignorable_Code_Point, the line-formatting
// characters, C1 controls; the characters just outside each range are kept.
TEST(EchoedCharacter, InvisibleOnesAreEscapedAndTheirNeighboursKept) {
  const echoed_character cases[] = {
      {0x00AD, true},
      {0x00AC, false},
      {0x00AE, false},
      {0x034F, true},
      {0x034E, false},
      {0x0350, false},
      {0x061C, true},
      {0x061B, false},
      {0x061D, false},
      {0x115F, true},
      {0x1160, true},
      {0x115E, false},
      {0x1161, false},
      {0x17B4, true},
      {0x17B5, true},
      {0x17B3, false},
      {0x17B6, false},
      {0x180B, true},
      {0x180F, true},
      {0x180A, false},
      {0x1810, false},
      {0x200B, true},
      {0x200F, true},
      {0x200A, false},
      {0x2010, false},
      {0x202A, true},
      {0x202E, true},
      {0x2027, false},
      {0x202F, false},
      {0x2060, true},
      {0x206F, true},
      {0x205F, false},
      {0x2070, false},
      {0x3164, true},
      {0x3163, false},
      {0x3165, false},
      {0xFE00, true},
      {0xFE0F, true},
      {0xFDFF, false},
      {0xFE10, false},
      {0xFEFF, true},
      {0xFEFE, false},
      {0xFF00, false},
      {0xFFA0, true},
      {0xFF9F, false},
      {0xFFA1, false},
      {0xFFF0, true},
      {0xFFF8, true},
      {0xFFEF, false},
      {0x1BCA0, true},
      {0x1BCA3, true},
      {0x1BC9F, false},
      {0x1BCA4, false},
      {0x1D173, true},
      {0x1D17A, true},
      {0x1D172, false},
      {0x1D17B, false},
      {0xE0000, true},
      {0xE0FFF, true},
      {0xDFFFF, false},
      {0xE1000, false},
      {0x2028, true},
      {0x2029, true},
      {0xFFF9, true},
      {0xFFFB, true},
      {0xFFFC, false},
      {0x0080, true},
      {0x009F, true},
      {0x00A0, false},
      {0x007E, false},
      // A combining mark after another character belongs to it, and stays.
      {0x0301, false},
      {0xFE20, false},
  };
  for (const echoed_character& c : cases) {
    expect_echo(c, "x", "y");
  }
}

// Marks of every general category (Mn nonspacing, Mc spacing, Me enclosing) in scripts across
// the table, escaped where the mark would sit on the opening quote or on an escape's last hex
// digit, and characters of other categories just beside them kept (their categories, from
// UnicodeData.txt, in the comments).
constexpr echoed_character combining_mark_edges[] = {
    {0x0300, true},   // Mn, the first of Combining Diacritical Marks
    {0x036F, true},   // Mn, its last
    {0x02FF, false},  // Sk, a modifier letter
    {0x0370, false},  // Lu
    {0x0483, true},   // Mn, the Cyrillic titlo
    {0x0488, true},   // Me, a Cyrillic enclosing sign
    {0x0482, false},  // So, the Cyrillic thousands sign
    {0x05BD, true},   // Mn, a Hebrew point
    {0x05BE, false},  // Pd, the maqaf
    {0x0903, true},   // Mc, the Devanagari visarga
    {0x0904, false},  // Lo
    {0x0E31, true},   // Mn, a Thai vowel sign
    {0x0E32, false},  // Lo, a Thai vowel
    {0x1AB0, true},   // Mn
    {0x1AAD, false},  // Po
    {0x1DC0, true},   // Mn
    {0x1DFF, true},   // Mn
    {0x20D0, true},   // Mn
    {0x20DD, true},   // Me, the enclosing circle
    {0x20F0, true},   // Mn, the last of Combining Diacritical Marks for Symbols
    {0x2100, false},  // So
    {0x3099, true},   // Mn, the combining kana voiced mark
    {0x309B, false},  // Sk, its spacing form
    {0xFE20, true},   // Mn
    {0xFE2F, true},   // Mn
    {0xFE30, false},  // Po
    {0x1D165, true},  // Mc, a musical stem
    {0x1E944, true},  // Mn, an Adlam mark
};

TEST(EchoedCharacter, CombiningMarkFirstIsEscaped) {
  for (const echoed_character& c : combining_mark_edges) {
    expect_echo(c, "", "y");
  }
}

// After an escaped piece of every kind: a mark escaped itself (D2 83 is U+0483, first in the
// echo), bytes that are not UTF-8 (a sequence cut short, a byte that starts none),
// a control, an invisible character and the double quote.
TEST(EchoedCharacter, CombiningMarkAfterAnEscapeIsEscaped) {
  struct escaped_before {
    std::string bytes;
    std::string echo;
  };
  const escaped_before befores[] = {
      {"\xD2\x83", "\\xD2\\x83"}, {"x\xE1\xAB", "x\\xE1\\xAB"},    {"x\xFF", "x\\xFF"},
      {"x\x1B", "x\\x1B"},        {"x\u200B", "x\\xE2\\x80\\x8B"}, {"x\"", "x\\x22"},
  };
  for (const escaped_before& before : befores) {
    for (const echoed_character& c : combining_mark_edges) {
      expect_echo(c, before.bytes, before.echo, "y");
    }
  }
}

class EchoedEdge : public testing::TestWithParam<utf8_edge> {};

// At the edges of UTF-8's narrowed ranges, a character is echoed as it is and the bytes just
// outside are escaped one by one, as bytes that are not UTF-8.
TEST_P(EchoedEdge, KeepsTheCharacterOrEscapesEachByte) {
  const utf8_edge& edge = GetParam();
  const std::string bytes(edge.bytes);
  EXPECT_EQ(printable_echo("x" + bytes + "y"),
            "x" + (edge.units.empty() ? escaped(bytes) : bytes) + "y");
}

INSTANTIATE_TEST_SUITE_P(NarrowedRanges, EchoedEdge, testing::ValuesIn(narrowed_range_edges),
                         case_name());

}  // namespace
