// The conversions between the program's UTF-8 and the UTF-16 characters of a Windows console,
// which every platform runs here: what the console shows and what is typed at it depend on
// them alone, while the console calls around them only move the units.
#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "case_name.h"
#include "console_text.h"
#include "utf8_edges.h"

namespace {

// Units and bytes spelt out, as a reader checks them against Unicode's tables.
std::u16string units_of(std::initializer_list<char16_t> units) {
  return std::u16string(units);
}

std::string bytes_of(std::initializer_list<unsigned char> bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Guard units after the room the conversion may use: none of them may change.
constexpr char16_t guard_unit = 0xBEEF;
constexpr char guard_byte = '\x7F';
constexpr std::size_t guard_size = 16;

// Output in pieces: each piece converted in one call, the state carried between them.
std::u16string to_utf16(const std::vector<std::string>& pieces) {
  utf8_decoding state;
  std::u16string all;
  for (const std::string& piece : pieces) {
    std::u16string units(utf16_room(piece.size()) + guard_size, guard_unit);
    const std::size_t count = convert_to_utf16(piece, state, units.data());
    EXPECT_LE(count, utf16_room(piece.size()));
    EXPECT_EQ(units.substr(utf16_room(piece.size())), std::u16string(guard_size, guard_unit))
        << "wrote beyond its room";
    all += units.substr(0, count);
  }
  return all;
}

// Input in reads: each read converted in one call; `at_end` ends the input after the last one,
// as a read of nothing does.
std::string to_utf8(const std::vector<std::u16string>& reads, bool at_end = false) {
  utf16_decoding state;
  std::string all;
  for (const std::u16string& read : reads) {
    std::string bytes(utf8_room(read.size()) + guard_size, guard_byte);
    const std::size_t count = convert_to_utf8(read, state, bytes.data());
    EXPECT_LE(count, utf8_room(read.size()));
    EXPECT_EQ(bytes.substr(utf8_room(read.size())), std::string(guard_size, guard_byte))
        << "wrote beyond its room";
    all += bytes.substr(0, count);
  }
  if (at_end) {
    char bytes[utf8_room(0)];
    all.append(bytes, finish_console_input(state, bytes));
    EXPECT_TRUE(state.ended);
  }
  return all;
}

struct output_case {
  const char* name;
  std::string bytes;
  std::u16string units;
};

class ConsoleOutput : public testing::TestWithParam<output_case> {};

TEST_P(ConsoleOutput, ConvertsWhole) {
  EXPECT_EQ(to_utf16({GetParam().bytes}), GetParam().units);
}

// A flush may end anywhere, inside a character too: every cut gives the same characters.
TEST_P(ConsoleOutput, ConvertsCutAtEveryByte) {
  const std::string& bytes = GetParam().bytes;
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    EXPECT_EQ(to_utf16({bytes.substr(0, cut), bytes.substr(cut)}), GetParam().units)
        << "cut after byte " << cut;
  }
}

// A flush of one byte at a time, as standard error's overflow() writes.
TEST_P(ConsoleOutput, ConvertsAByteAtATime) {
  std::vector<std::string> pieces;
  for (const char byte : GetParam().bytes) {
    pieces.emplace_back(1, byte);
  }
  EXPECT_EQ(to_utf16(pieces), GetParam().units);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ConsoleOutput,
    testing::Values(
        output_case{"Ascii", "Qelvaris\n", u"Qelvaris\n"},
        // Full-width colon U+FF1A, pi U+03C0, ideographic full stop U+3002.
        output_case{"ThePrompt", "生日 yyyy/mm/dd：", u"生日 yyyy/mm/dd\uFF1A"},
        output_case{"TheFoundLine", "找到了！位于 π 小数点后第 417 位。\n",
                    u"找到了\uFF01位于 \u03C0 小数点后第 417 位\u3002\n"},
        // Beyond the Basic Multilingual Plane: a surrogate pair.
        output_case{"FourBytesMakeAPair", bytes_of({0xF0, 0x9F, 0x8E, 0x82}),
                    units_of({0xD83C, 0xDF82})},
        output_case{"TheHighestCodePoint", bytes_of({0xF4, 0x8F, 0xBF, 0xBF}),
                    units_of({0xDBFF, 0xDFFF})},
        // What is not UTF-8 shows as U+FFFD, one for each piece that cannot be read, and the
        // characters around it stay.
        output_case{"ALoneContinuationByte", bytes_of({'a', 0x80, 'b'}), u"a\uFFFDb"},
        output_case{"AnOverlongLead", bytes_of({0xC0, 0xAF}), u"\uFFFD\uFFFD"},
        output_case{"AnOverlongThreeByteForm", bytes_of({0xE0, 0x80, 0xAF}), u"\uFFFD\uFFFD\uFFFD"},
        output_case{"AnEncodedSurrogate", bytes_of({0xED, 0xA0, 0x80}), u"\uFFFD\uFFFD\uFFFD"},
        output_case{"BeyondU10FFFF", bytes_of({0xF4, 0x90, 0x80, 0x80}),
                    u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        output_case{"LeadsF5ToFF", bytes_of({0xF5, 0xFF}), u"\uFFFD\uFFFD"},
        // F5 to F7 would start code points beyond U+10FFFF: no lead, whatever follows.
        output_case{"LeadsF5ToF7BeforeContinuations",
                    bytes_of({0xF5, 0x80, 0x80, 0x80, 0xF7, 0xBF}),
                    u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        // The overlong forms of NUL after E0 and F0, below their narrowed first continuation.
        output_case{"AnOverlongThreeByteNul", bytes_of({0xE0, 0x80, 0x80}), u"\uFFFD\uFFFD\uFFFD"},
        output_case{"AnOverlongFourByteNul", bytes_of({0xF0, 0x80, 0x80, 0x80}),
                    u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        // Two-byte leads carry five bits: Cyrillic, Hebrew, Arabic.
        output_case{"Cyrillic", "сто", u"сто"},
        output_case{"HebrewAndArabic", "שלום سلام", u"שלום سلام"},
        output_case{"TheEdgesOfTwoAndThreeBytes",
                    bytes_of({0xC2, 0x80, 0xDF, 0xBF, 0xE0, 0xA0, 0x80}),
                    units_of({0x0080, 0x07FF, 0x0800})},
        // The last character of the Basic Multilingual Plane is one unit, the first beyond it
        // and the last of all a pair.
        output_case{"TheEdgesOfTheBasicMultilingualPlane",
                    bytes_of({0xEF, 0xBF, 0xBF, 0xF0, 0x90, 0x80, 0x80, 0xF4, 0x8F, 0xBF, 0xBF}),
                    units_of({0xFFFF, 0xD800, 0xDC00, 0xDBFF, 0xDFFF})},
        output_case{"ASequenceThatBreaksOff", bytes_of({0xE7, 0x94, 'x', 0xE7, 0x94, 0x9F}),
                    u"\uFFFDx生"},
        output_case{"ASequenceBrokenByALead", bytes_of({0xF0, 0x9F, 0xE7, 0x94, 0x9F}),
                    u"\uFFFD生"}),
    case_name());

class ConsoleOutputEdge : public testing::TestWithParam<utf8_edge> {};

// The characters within the narrowed ranges show, and the bytes just outside them show as one
// U+FFFD each: their second byte is no continuation of their lead, and no byte after it starts
// a character. Cut after the lead, the state carries the narrowed range to the next flush; cut
// anywhere, the characters are the same.
TEST_P(ConsoleOutputEdge, ShowsTheCharacterOrAReplacementForEachByte) {
  const utf8_edge& edge = GetParam();
  const std::u16string units = edge.units.empty() ? std::u16string(edge.bytes.size(), u'\uFFFD')
                                                  : std::u16string(edge.units);
  const std::string bytes(edge.bytes);
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    EXPECT_EQ(to_utf16({bytes.substr(0, cut), bytes.substr(cut)}), units)
        << "cut after byte " << cut;
  }
}

INSTANTIATE_TEST_SUITE_P(NarrowedRanges, ConsoleOutputEdge, testing::ValuesIn(narrowed_range_edges),
                         case_name());

// A sequence still open when the output ends is not guessed at: it waits for its next bytes.
TEST(ConsoleOutputCarry, KeepsAnOpenSequenceForTheNextFlush) {
  utf8_decoding state;
  char16_t units[utf16_room(2)];
  EXPECT_EQ(convert_to_utf16(bytes_of({'a', 0xE7, 0x94}), state, units), 1u);
  EXPECT_EQ(units[0], u'a');
  EXPECT_EQ(state.bytes_to_come, 1);
}

struct input_case {
  const char* name;
  std::vector<std::u16string> reads;
  std::string bytes;
  bool at_end = false;
};

class ConsoleInput : public testing::TestWithParam<input_case> {};

TEST_P(ConsoleInput, ConvertsAsTheDialogueReads) {
  EXPECT_EQ(to_utf8(GetParam().reads, GetParam().at_end), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Typed, ConsoleInput,
    testing::Values(
        input_case{"ALine", {u"1953/09/21\r\n"}, "1953/09/21\n"},
        input_case{"Cyrillic", {u"сто\r\n"}, "сто\n"},
        // The last code point of two bytes and the first of three.
        input_case{"TheEdgesOfTwoAndThreeBytes",
                   {units_of({0x007F, 0x0080, 0x07FF, 0x0800, 0xFFFF})},
                   bytes_of({0x7F, 0xC2, 0x80, 0xDF, 0xBF, 0xE0, 0xA0, 0x80, 0xEF, 0xBF, 0xBF})},
        input_case{"TwoLinesInOneRead", {u"1953/09/21\r\n100\r\n"}, "1953/09/21\n100\n"},
        // Typed with a Chinese input method in full-width mode.
        input_case{"FullWidthDigitsAndAHanCharacter",
                   {units_of({0xFF11, 0xFF12, 'a', 0x751F})},
                   bytes_of({0xEF, 0xBC, 0x91, 0xEF, 0xBC, 0x92, 0x61, 0xE7, 0x94, 0x9F})},
        input_case{"CrLfSplitBetweenReads", {u"100\r", u"\n"}, "100\n"},
        input_case{"ACrWithoutLf", {u"a\r", u"b"}, "a\rb"},
        input_case{"ACrAtTheEnd", {u"a\r"}, "a\r", true},
        input_case{
            "APairInOneRead", {units_of({0xD83C, 0xDF82})}, bytes_of({0xF0, 0x9F, 0x8E, 0x82})},
        input_case{"APairSplitBetweenReads",
                   {units_of({'x', 0xD83C}), units_of({0xDF82, 'y'})},
                   bytes_of({'x', 0xF0, 0x9F, 0x8E, 0x82, 'y'})},
        input_case{"ALoneHighSurrogate",
                   {units_of({0xD83C, 'a'})},
                   "\xEF\xBF\xBD"
                   "a"},
        input_case{"ALoneHighSurrogateAtTheEnd", {units_of({'a', 0xD83C})}, "a\xEF\xBF\xBD", true},
        input_case{"ALoneLowSurrogate", {units_of({'a', 0xDF82})}, "a\xEF\xBF\xBD"},
        // Ctrl+Z ends the input, as the C runtime's text mode does: what comes after it, in
        // the same read or later, is never read.
        input_case{"CtrlZThenEnter", {u"\x1A\r\n", u"100\r\n"}, ""},
        input_case{"CtrlZAfterAWord",
                   {u"1953/09/21 \x1A"
                    u"100\r\n",
                    u"200\r\n"},
                   "1953/09/21 "},
        input_case{"CtrlZAfterACr", {u"a\r", u"\x1A"}, "a\r"},
        input_case{"CtrlZAfterAHighSurrogate", {units_of({0xD83C, 0x1A, 'b'})}, "\xEF\xBF\xBD"},
        input_case{"TheEndOfInput", {u"1953/09/21"}, "1953/09/21", true}),
    case_name());

// Typed at the console, the characters at the edges of the narrowed ranges come as those bytes.
TEST(ConsoleInputEdge, TheCharactersWithinTheNarrowedRangesComeAsTheirBytes) {
  for (const utf8_edge& edge : narrowed_range_edges) {
    if (!edge.units.empty()) {
      EXPECT_EQ(to_utf8({std::u16string(edge.units)}), edge.bytes) << edge.name;
    }
  }
}

// The widest that a read can become: every unit three bytes, after a kept high surrogate that
// becomes U+FFFD. It fits the room promised for it.
TEST(ConsoleInputRoom, HoldsTheWidestRead) {
  const std::u16string widest(1024, u'生');
  std::u16string after_high = units_of({0xD83C});
  const std::string bytes = to_utf8({after_high, widest});
  EXPECT_EQ(bytes.size(), 3u + 3u * widest.size());
}

}  // namespace
