#include "dialogue.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <system_error>
#include <vector>

#include "answers.h"
#include "case_name.h"
#include "expected_texts.h"
#include "reference_digits.h"

namespace {

// Stands in for the spigot: the reference decimals, and a record of every call.
std::vector<std::uint64_t> counts_asked;
std::string reference_prefix(std::uint64_t count) {
  counts_asked.push_back(count);
  return reference_decimals().substr(0, count);
}

struct dialogue_run {
  int status;
  std::string out;
  std::string err;
};

dialogue_run run(const std::string& input) {
  counts_asked.clear();
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  const int status = run_dialogue(in, out, err, reference_prefix);
  return {status, out.str(), err.str()};
}

std::string repeated(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) {
    text += piece;
  }
  return text;
}

struct answered_case {
  const char* name;
  std::string input;
  std::uint64_t count;
  std::string result;
};

void PrintTo(const answered_case& c, std::ostream* os) {
  *os << c.name;
}

class AnsweredDialogue : public testing::TestWithParam<answered_case> {};

TEST_P(AnsweredDialogue, WritesWholeOutputAndComputesOnce) {
  const answered_case& c = GetParam();
  const dialogue_run r = run(c.input);
  EXPECT_EQ(r.out, prompts + progress(c.count) + c.result);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(counts_asked, std::vector<std::uint64_t>{c.count});
}

const std::string first_100 =
    "1415926535897932384626433832795028841971693993751058209749445923"
    "078164062862089986280348253421170679";

INSTANTIATE_TEST_SUITE_P(
    Paths, AnsweredDialogue,
    testing::Values(
        answered_case{"BirthdayThenEndOfInput", "1953/09/21\n", 10000, found_at(417)},
        answered_case{"BothAnswers", "1953/09/21\n10000\n", 10000, found_at(417)},
        answered_case{"BothOnOneLine", "1953/09/21 200\n", 200, not_found},
        answered_case{"MatchEndsAtLastDecimal", "1953/09/21\n424\n", 424, found_at(417)},
        answered_case{"MatchOneTooLong", "1953/09/21\n423\n", 423, not_found},
        answered_case{"LastDecimalsTakePart", "0679 100", 100, found_at(97)},
        answered_case{"FirstDecimal", "1 100", 100, found_at(1)},
        answered_case{"FirstZero", "0 100", 100, found_at(32)},
        answered_case{"SixNines", "999999 767", 767, found_at(762)},
        answered_case{"SixNinesCutShort", "999999 766", 766, not_found},
        answered_case{"KeyIsAllDecimals", first_100 + " 100", 100, found_at(1)},
        answered_case{"KeyLongerThanCount", first_100 + "8 100", 100, not_found},
        answered_case{"HyphensStay", "1990-01-02 100000", 100000, not_found},
        answered_case{"FullWidthSlashStays", "1953／09／21 100000", 100000, not_found},
        answered_case{"IdeographicSpaceInsideWord", "1953\u300009/21 100000", 100000, not_found},
        answered_case{"SlashesOnlyIsEmptyKey", "/// 100", 100, found_at(1)},
        answered_case{"SpacesSplitTheBirthday", "1953 09 21\n", 100, not_found},
        answered_case{"NothingAtAll", "", 10000, found_at(1)},
        answered_case{"OnlyWhitespace", " \n\n\t\r\n", 10000, found_at(1)},
        answered_case{"EndsInsideBirthday", "1953/09/2", 10000, found_at(417)},
        answered_case{"EndsInsideCount", "1953/09/21 42", 100, not_found},
        answered_case{"EveryWhitespaceByte", "\t\n\v\f\r 1953/09/21\r\n\v\f\t 424\r\n", 424,
                      found_at(417)},
        answered_case{"CountBelowMinimum", "1 50", 100, found_at(1)},
        answered_case{"CountAtMinimum", "1 100", 100, found_at(1)},
        answered_case{"CountAtMaximum", "1 100000", 100000, found_at(1)},
        answered_case{"CountAboveMaximum", "1 100001", 100000, found_at(1)},
        answered_case{"PlusSign", "1 +500", 500, found_at(1)},
        answered_case{"MinusZero", "1 -0", 100, found_at(1)},
        answered_case{"MinusOneWrapsToLargest", "1 -1", 100000, found_at(1)},
        answered_case{"MinusLargestWrapsToOne", "1 -18446744073709551615", 100, found_at(1)},
        answered_case{"LargestValue", "1 18446744073709551615", 100000, found_at(1)},
        answered_case{"TrailingBytesIgnored", "1 12abc", 100, found_at(1)},
        answered_case{"OnlyBaseTen", "1 0x200", 100, found_at(1)},
        answered_case{"LeadingZeros", "1 000000000000000000000000777", 777, found_at(1)},
        answered_case{"FullWidthDigitsAreNotDigitsButTrailing", "1 12３", 100, found_at(1)}),
    case_name());

// Arbitrary bytes from the user: each has its defined result, and none is special.
INSTANTIATE_TEST_SUITE_P(
    HostileInput, AnsweredDialogue,
    testing::Values(
        answered_case{"NulBytesStayInTheKey", std::string("1\0 100", 6), 100, not_found},
        answered_case{"NulOnlyKey", std::string("\0\0 100", 6), 100, not_found},
        // The conversion reads the answer as a C string, as strtoull does: it stops at a NUL.
        answered_case{"NulEndsTheCount", std::string("1 5\00000000", 10), 100, found_at(1)},
        answered_case{"MegabyteOfLeadingZeros", "1 " + std::string(1'000'000, '0') + "500", 500,
                      found_at(1)},
        answered_case{"InvalidUtf8Key", "\xFF\xFE\xC0\x80/\xED\xA0\x80 100", 100, not_found},
        answered_case{"LoneContinuationBytesAroundDigits",
                      "\x80"
                      "1\x80 100",
                      100, not_found},
        answered_case{"InvalidUtf8AfterCountDigits", "1 500\xFF\xC0", 500, found_at(1)},
        answered_case{"ThousandsOfEmptyLines",
                      std::string(100000, '\n') + "1953/09/21" + std::string(5000, '\n') + "424",
                      424, found_at(417)},
        answered_case{"ThousandsOfCrLfLines",
                      repeated("\r\n", 5000) + "0679" + repeated("\r\n", 5000) + "100", 100,
                      found_at(97)},
        answered_case{"SlashesAmidLongKey",
                      repeated("/", 10000) + "1" + repeated("/", 10000) + " 100", 100,
                      found_at(1)}),
    case_name());

struct rejected_case {
  const char* name;
  std::string count_answer;
  std::string err;
};

void PrintTo(const rejected_case& c, std::ostream* os) {
  *os << c.name;
}

class RejectedCount : public testing::TestWithParam<rejected_case> {};

TEST_P(RejectedCount, ComputesNothingAndExplainsOnStandardError) {
  const rejected_case& c = GetParam();
  const dialogue_run r = run("1953/09/21\n" + c.count_answer + "\n");
  EXPECT_EQ(r.out, prompts);
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(counts_asked.empty());
}

const std::string not_a_number = "\" 不是数字。\n";
const std::string too_large = "\" 太大，超出了可以表示的范围。\n";

INSTANTIATE_TEST_SUITE_P(
    Answers, RejectedCount,
    testing::Values(
        rejected_case{"Letters", "abc", "qelvaris：搜索位数 \"abc" + not_a_number},
        rejected_case{"SignAlone", "-", "qelvaris：搜索位数 \"-" + not_a_number},
        rejected_case{"SignThenLetter", "+x", "qelvaris：搜索位数 \"+x" + not_a_number},
        rejected_case{"FullWidthDigits", "１００", "qelvaris：搜索位数 \"１００" + not_a_number},
        rejected_case{"TwentyNines", "99999999999999999999",
                      "qelvaris：搜索位数 \"99999999999999999999" + too_large},
        rejected_case{"TwoToThe64", "18446744073709551616",
                      "qelvaris：搜索位数 \"18446744073709551616" + too_large},
        rejected_case{"NegativeTwentyNines", "-99999999999999999999",
                      "qelvaris：搜索位数 \"-99999999999999999999" + too_large},
        rejected_case{"NulByteEscaped", std::string("\0", 1),
                      "qelvaris：搜索位数 \"\\x00" + not_a_number},
        rejected_case{"NulBeforeDigits", std::string("\0005", 2),
                      "qelvaris：搜索位数 \"\\x005" + not_a_number},
        rejected_case{"MegabyteOfNines", std::string(1'000'000, '9'),
                      "qelvaris：搜索位数 \"" + std::string(64, '9') + "…" + too_large},
        // What reaches the terminal is valid UTF-8 with no control character in it.
        rejected_case{"InvalidUtf8Escaped", "\xC0\xAF\xFF",
                      "qelvaris：搜索位数 \"\\xC0\\xAF\\xFF" + not_a_number},
        rejected_case{"LoneContinuationEscaped", "a\x80z",
                      "qelvaris：搜索位数 \"a\\x80z" + not_a_number},
        rejected_case{"OverlongSlashEscaped", "\xE0\x80\xAF",
                      "qelvaris：搜索位数 \"\\xE0\\x80\\xAF" + not_a_number},
        rejected_case{"SurrogateEscaped", "\xED\xA0\x80",
                      "qelvaris：搜索位数 \"\\xED\\xA0\\x80" + not_a_number},
        rejected_case{"BeyondUnicodeEscaped", "\xF4\x90\x80\x80",
                      "qelvaris：搜索位数 \"\\xF4\\x90\\x80\\x80" + not_a_number},
        // F5 to F7 would lead 4-byte forms beyond U+10FFFF, past every second byte's range.
        rejected_case{
            "LeadBytesF5ToF7Escaped", "\xF5\x80\x80\x80\xF7\xBF\xBF\xBF",
            "qelvaris：搜索位数 \"\\xF5\\x80\\x80\\x80\\xF7\\xBF\\xBF\\xBF" + not_a_number},
        rejected_case{"SequenceCutShortEscaped", "\xE6\x95",
                      "qelvaris：搜索位数 \"\\xE6\\x95" + not_a_number},
        rejected_case{"C1ControlEscaped",
                      "\xC2\x9B"
                      "2J",
                      "qelvaris：搜索位数 \"\\xC2\\x9B2J" + not_a_number},
        rejected_case{"WellFormedKeptWhole", "\xC2\xA0\xF0\x9F\x8E\x82",
                      "qelvaris：搜索位数 \"\xC2\xA0\xF0\x9F\x8E\x82" + not_a_number},
        rejected_case{"LongRunOfContinuationBytes", std::string(70, '\x80'),
                      "qelvaris：搜索位数 \"" + repeated("\\x80", 64) + "…" + not_a_number},
        rejected_case{"ControlBytesEscaped", "x\x1b[2J\\",
                      "qelvaris：搜索位数 \"x\\x1B[2J\\x5C" + not_a_number},
        rejected_case{"DeleteEscaped", "x\x7Fy", "qelvaris：搜索位数 \"x\\x7Fy" + not_a_number},
        // Invisible characters that would reorder the rest of the terminal line, or break it.
        rejected_case{"RightToLeftOverrideEscaped", "\u202E1234",
                      "qelvaris：搜索位数 \"\\xE2\\x80\\xAE1234" + not_a_number},
        rejected_case{"ArabicLetterMarkEscaped", "a\u061Cb",
                      "qelvaris：搜索位数 \"a\\xD8\\x9Cb" + not_a_number},
        rejected_case{"LineSeparatorsEscaped", "\u2028\u2029",
                      "qelvaris：搜索位数 \"\\xE2\\x80\\xA8\\xE2\\x80\\xA9" + not_a_number},
        rejected_case{"LeftToRightMarksEscaped", "\u200E\u200F",
                      "qelvaris：搜索位数 \"\\xE2\\x80\\x8E\\xE2\\x80\\x8F" + not_a_number},
        rejected_case{"EmbeddingsAndIsolatesEscaped", "\u202A\u202D\u2066\u2069",
                      "qelvaris：搜索位数 \"\\xE2\\x80\\xAA\\xE2\\x80\\xAD\\xE2\\x81\\xA6"
                      "\\xE2\\x81\\xA9" +
                          not_a_number},
        // Their neighbours are ordinary characters and stay as they are.
        rejected_case{
            "NeighboursOfTheEscapedKept", "\u061B\u200A\u2010\u2027\u202F\u205F\u2070",
            "qelvaris：搜索位数 \"\u061B\u200A\u2010\u2027\u202F\u205F\u2070" + not_a_number},
        // A zero-width space, as a copy and paste brings it, would make the echo look like a
        // number that was refused for no reason.
        rejected_case{"ZeroWidthSpaceBeforeDigits", "\u200B100000",
                      "qelvaris：搜索位数 \"\\xE2\\x80\\x8B100000" + not_a_number},
        // A double quote would seem to end the echo early.
        rejected_case{"DoubleQuoteEscaped", "a\"b", "qelvaris：搜索位数 \"a\\x22b" + not_a_number},
        // The edges of the checks: the last C0 control, the smallest 4-byte form and the overlong
        // one just below it, a last continuation byte that is not one, and a 4-byte character
        // that starts inside the echo's limit but does not end there.
        rejected_case{"LastControlEscaped", "x\x1Fy",
                      "qelvaris：搜索位数 \"x\\x1Fy" + not_a_number},
        rejected_case{"SmallestFourByteKept", "\xF0\x90\x80\x80",
                      "qelvaris：搜索位数 \"\xF0\x90\x80\x80" + not_a_number},
        rejected_case{"OverlongFourByteEscaped", "\xF0\x8F\xBF\xBF",
                      "qelvaris：搜索位数 \"\\xF0\\x8F\\xBF\\xBF" + not_a_number},
        rejected_case{"LastContinuationByteChecked", "\xE6\x95z",
                      "qelvaris：搜索位数 \"\\xE6\\x95z" + not_a_number},
        rejected_case{"FourByteCharacterAcrossTheLimit", std::string(63, 'z') + "\U0001F382z",
                      "qelvaris：搜索位数 \"" + std::string(63, 'z') + "…" + not_a_number},
        rejected_case{
            "FourByteCharacterEndingAtTheLimit", std::string(60, 'z') + "\U0001F382z",
            "qelvaris：搜索位数 \"" + std::string(60, 'z') + "\U0001F382…" + not_a_number},
        rejected_case{"LongAnswerCut", std::string(500, 'z'),
                      "qelvaris：搜索位数 \"" + std::string(64, 'z') + "…" + not_a_number},
        rejected_case{"CutAtCharacterBoundary", std::string(63, 'z') + "数字",
                      "qelvaris：搜索位数 \"" + std::string(63, 'z') + "…" + not_a_number}),
    case_name());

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

// Both ends of each block of combining marks, escaped where the mark would sit on the opening
// quote or on an escape's last hex digit, and the characters just outside them kept.
constexpr echoed_character combining_mark_edges[] = {
    {0x0300, true},  {0x036F, true},  {0x02FF, false}, {0x0370, false}, {0x1AB0, true},
    {0x1AFF, true},  {0x1AAD, false}, {0x1DC0, true},  {0x1DFF, true},  {0x1DBF, false},
    {0x1E00, false}, {0x20D0, true},  {0x20FF, true},  {0x20CF, false}, {0x2100, false},
    {0xFE20, true},  {0xFE2F, true},  {0xFE19, false}, {0xFE30, false},
};

TEST(EchoedCharacter, CombiningMarkFirstIsEscaped) {
  for (const echoed_character& c : combining_mark_edges) {
    expect_echo(c, "", "y");
  }
}

// After an escaped piece of every kind: a combining mark escaped itself (E1 AB BE is U+1AFE,
// first in the echo), bytes that are not UTF-8 (a sequence cut short, a byte that starts none),
// a control, an invisible character and the double quote.
TEST(EchoedCharacter, CombiningMarkAfterAnEscapeIsEscaped) {
  struct escaped_before {
    std::string bytes;
    std::string echo;
  };
  const escaped_before befores[] = {
      {"\xE1\xAB\xBE", "\\xE1\\xAB\\xBE"},
      {"x\xE1\xAB", "x\\xE1\\xAB"},
      {"x\xFF", "x\\xFF"},
      {"x\x1B", "x\\x1B"},
      {"x\u200B", "x\\xE2\\x80\\x8B"},
      {"x\"", "x\\x22"},
  };
  for (const escaped_before& before : befores) {
    for (const echoed_character& c : combining_mark_edges) {
      expect_echo(c, before.bytes, before.echo, "y");
    }
  }
}

// Stands in for a spigot whose working memory cannot be had.
std::string out_of_memory_source(std::uint64_t count) {
  counts_asked.push_back(count);
  throw std::bad_alloc();
}

struct out_of_memory_case {
  const char* name;
  std::string input;
  std::uint64_t count;
};

void PrintTo(const out_of_memory_case& c, std::ostream* os) {
  *os << c.name;
}

class OutOfMemory : public testing::TestWithParam<out_of_memory_case> {};

// The progress line stays the last line of output, no result line follows, and the one line on
// standard error names the count that could not be computed.
TEST_P(OutOfMemory, EndsTheRunWithOneLineAndStatusTwo) {
  const out_of_memory_case& c = GetParam();
  counts_asked.clear();
  std::istringstream in(c.input);
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(run_dialogue(in, out, err, out_of_memory_source), 2);
  EXPECT_EQ(out.str(), prompts + progress(c.count));
  EXPECT_EQ(err.str(), out_of_memory(c.count));
  EXPECT_EQ(counts_asked, std::vector<std::uint64_t>{c.count});
}

INSTANTIATE_TEST_SUITE_P(
    Counts, OutOfMemory,
    testing::Values(out_of_memory_case{"LargestCount", "1953/09/21 100000\n", 100000},
                    out_of_memory_case{"DefaultCount", "1953/09/21\n", 10000},
                    out_of_memory_case{"ClampedToSmallest", "1953/09/21 7\n", 100}),
    case_name());

// The byte-level form of the normal path, so that an ASCII colon or parenthesis typed in place
// of its full-width twin cannot pass unnoticed in both the program and the test.
TEST(DialogueBytes, NormalPathIsExactUtf8) {
  const dialogue_run r = run("1953/09/21\n");
  const std::string expected =
      "Qelvaris\n"
      "\xE7\x94\x9F\xE6\x97\xA5 yyyy/mm/dd\xEF\xBC\x9A"
      "\xE6\x90\x9C\xE7\xB4\xA2\xE4\xBD\x8D\xE6\x95\xB0\xEF\xBC\x88\xE9\xBB\x98\xE8\xAE\xA4 "
      "10000\xEF\xBC\x89\xEF\xBC\x9A"
      "\xE8\xAE\xA1\xE7\xAE\x97\xE4\xB8\xAD\xEF\xBC\x9A"
      "10000 \xE4\xBD\x8D...\n"
      "\xE6\x89\xBE\xE5\x88\xB0\xE4\xBA\x86\xEF\xBC\x81\xE4\xBD\x8D\xE4\xBA\x8E \xCF\x80 "
      "\xE5\xB0\x8F\xE6\x95\xB0\xE7\x82\xB9\xE5\x90\x8E\xE7\xAC\xAC 417 "
      "\xE4\xBD\x8D\xE3\x80\x82\n";
  EXPECT_EQ(r.out, expected);
}

TEST(DialogueBytes, NotFoundLineIsExactUtf8) {
  const dialogue_run r = run("x 100");
  const std::string line =
      "\xE8\xBF\x99\xE6\xAC\xA1\xE8\xBF\x98\xE6\xB2\xA1\xE6\x89\xBE\xE5\x88\xB0\xEF\xBC\x8C"
      "\xE4\xBD\x86\xE4\xBD\xA0\xE4\xBE\x9D\xE7\x84\xB6\xE6\x98\xAF\xE7\x8B\xAC\xE4\xB8\x80"
      "\xE6\x97\xA0\xE4\xBA\x8C\xE7\x9A\x84\xE6\x95\xB0\xE5\xAD\x97\xE3\x80\x82\n";
  ASSERT_GE(r.out.size(), line.size());
  EXPECT_EQ(r.out.substr(r.out.size() - line.size()), line);
}

TEST(ReadAnswers, LeaveTheRestForTheNextRead) {
  std::istringstream in("  first second\nthird");
  EXPECT_EQ(read_search_key(in), "first");
  EXPECT_EQ(in.peek(), ' ');
  EXPECT_EQ(read_count_answer(in).head, "second");
  EXPECT_EQ(read_search_key(in), "third");
  EXPECT_EQ(read_search_key(in), "");
  EXPECT_FALSE(read_count_answer(in).given);
}

TEST(ReadAnswers, KeyKeepsEveryNonWhitespaceByteButTheSlash) {
  const std::string word = std::string("a\0b\x80\xFF/\xC2\xA0\x1b", 9);
  std::istringstream in(word + "\n");
  EXPECT_EQ(read_search_key(in), std::string("a\0b\x80\xFF\xC2\xA0\x1b", 8));
}

// What is kept of the count answer for its conversion: a sign only as its first byte, and
// nothing after the first byte that does not belong to the number, however many follow. Each
// of these converts as its whole word would, and so would a sign taken anywhere: only the kept
// text tells that it stays bounded.
TEST(ReadAnswers, CountKeepsASignOnlyFirst) {
  struct kept_case {
    std::string word;
    std::string number;
  };
  const kept_case cases[] = {
      {"5-3", "5"},
      {"--5", "-"},
      {"+-5", "+"},
      {"-000", "-0"},
      {"00", "0"},
      {"+" + repeated("-+", 500'000), "+"},
      {"7" + repeated("+-", 500'000), "7"},
  };
  for (const kept_case& c : cases) {
    SCOPED_TRACE(c.word.substr(0, 20));
    std::istringstream in(c.word);
    EXPECT_EQ(read_count_answer(in).number, c.number);
  }
}

// A terminal can deliver more input after an end-of-input mark; the dialogue must not take it.
TEST(ReadAnswers, EndOfInputIsFinal) {
  std::stringstream in;
  EXPECT_EQ(read_search_key(in), "");
  in.rdbuf()->sputn("later", 5);
  EXPECT_EQ(read_search_key(in), "");
  EXPECT_FALSE(read_count_answer(in).given);
}

// Serves runs of bytes, however long, from a small buffer: an input far larger than anything
// the test could hold, as a file or a pipe would give it.
class generated_input : public std::streambuf {
 public:
  struct run {
    std::string bytes;
    std::size_t times;
  };
  explicit generated_input(std::vector<run> runs) : runs_(std::move(runs)) {}

 protected:
  int_type underflow() override {
    while (run_ < runs_.size() && left_of_run() == 0) {
      ++run_;
      served_ = 0;
    }
    if (run_ == runs_.size()) {
      return traits_type::eof();
    }
    const run& r = runs_[run_];
    chunk_.clear();
    while (chunk_.size() < chunk_size && served_ < r.times) {
      chunk_ += r.bytes;
      ++served_;
    }
    setg(chunk_.data(), chunk_.data(), chunk_.data() + chunk_.size());
    return traits_type::to_int_type(chunk_[0]);
  }

 private:
  static constexpr std::size_t chunk_size = 1 << 16;
  std::size_t left_of_run() const { return runs_[run_].times - served_; }

  std::vector<run> runs_;
  std::size_t run_ = 0;
  std::size_t served_ = 0;
  std::string chunk_;
};

constexpr std::size_t hundred_million = 100'000'000;

struct huge_answer_case {
  const char* name;
  std::vector<generated_input::run> input;
  std::string after_prompts;
  std::string err;
  int status;
};

void PrintTo(const huge_answer_case& c, std::ostream* os) {
  *os << c.name;
}

class HugeAnswer : public testing::TestWithParam<huge_answer_case> {};

// Stands for the 100000 reference decimals in a case: they are read when the test runs.
const std::string every_decimal = "(every decimal)";

// However long a word, the answer is the one its every byte gives.
TEST_P(HugeAnswer, GivesTheAnswerOfTheWholeWord) {
  const huge_answer_case& c = GetParam();
  counts_asked.clear();
  std::vector<generated_input::run> runs = c.input;
  for (generated_input::run& r : runs) {
    if (r.bytes == every_decimal) {
      r.bytes = reference_decimals();
    }
  }
  generated_input buffer(runs);
  std::istream in(&buffer);
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(run_dialogue(in, out, err, reference_prefix), c.status);
  EXPECT_EQ(out.str(), prompts + c.after_prompts);
  EXPECT_EQ(err.str(), c.err);
}

INSTANTIATE_TEST_SUITE_P(
    Words, HugeAnswer,
    testing::Values(
        huge_answer_case{"SlashesInsideBirthday",
                         {{"1953/", 1}, {"/", hundred_million}, {"09/21 424", 1}},
                         progress(424) + found_at(417),
                         "",
                         0},
        huge_answer_case{"LeadingZerosBeforeCount",
                         {{"0679 +", 1}, {"0", hundred_million}, {"100", 1}},
                         progress(100) + found_at(97),
                         "",
                         0},
        huge_answer_case{"OnlyZerosAsCount",
                         {{"1 -", 1}, {"0", hundred_million}},
                         progress(100) + found_at(1),
                         "",
                         0},
        huge_answer_case{"LeadingZerosBeforeLargestValue",
                         {{"1 ", 1}, {"0", hundred_million}, {"18446744073709551615", 1}},
                         progress(100000) + found_at(1),
                         "",
                         0},
        huge_answer_case{
            "LeadingZerosBeforeTwoToThe64",
            {{"1 ", 1}, {"0", hundred_million}, {"18446744073709551616", 1}},
            "",
            "qelvaris：搜索位数 \"" + std::string(64, '0') + "…\" 太大，超出了可以表示的范围。\n",
            1},
        huge_answer_case{
            "ManyDigitsAfterOne",
            {{"1 1", 1}, {"0", hundred_million}},
            "",
            "qelvaris：搜索位数 \"1" + std::string(63, '0') + "…\" 太大，超出了可以表示的范围。\n",
            1},
        huge_answer_case{"DigitsAfterTheNumberIgnored",
                         {{"1 500x", 1}, {"9", hundred_million}},
                         progress(500) + found_at(1),
                         "",
                         0},
        // The key's length decides what it can match: every decimal as the key, slashes and
        // all, is found at 1; one byte more, however many follow, is found nowhere.
        huge_answer_case{"AllDecimalsAsKey",
                         {{every_decimal, 1}, {"/", hundred_million}, {" 100000", 1}},
                         progress(100000) + found_at(1),
                         "",
                         0},
        huge_answer_case{"OneByteMoreThanAllDecimals",
                         {{every_decimal, 1}, {"/", hundred_million}, {"5 100000", 1}},
                         progress(100000) + not_found,
                         "",
                         0},
        huge_answer_case{"HundredMillionBytesMoreThanAllDecimals",
                         {{every_decimal, 1}, {"5", hundred_million}, {" 100000", 1}},
                         progress(100000) + not_found,
                         "",
                         0}),
    case_name());

// Standard input that cannot be read: its buffer throws the system's error, possibly after
// some bytes.
class failing_input : public std::streambuf {
 public:
  explicit failing_input(std::string before_failure,
                         std::error_code reason = {EIO, std::generic_category()})
      : bytes_(std::move(before_failure)), reason_(reason) {
    setg(bytes_.data(), bytes_.data(), bytes_.data() + bytes_.size());
  }

 protected:
  int_type underflow() override { throw std::system_error(reason_, "read"); }

 private:
  std::string bytes_;
  std::error_code reason_;
};

struct failing_case {
  const char* name;
  std::string before_failure;
  std::string out;
};

void PrintTo(const failing_case& c, std::ostream* os) {
  *os << c.name;
}

class UnreadableInput : public testing::TestWithParam<failing_case> {};

const std::string read_failed = "qelvaris：无法读取标准输入（Input/output error）。\n";

// A failed read is not the end of input: the run ends there, with the reason, and computes
// nothing.
TEST_P(UnreadableInput, EndsTheRunWithoutAResult) {
  counts_asked.clear();
  failing_input buffer(GetParam().before_failure);
  std::istream in(&buffer);
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(run_dialogue(in, out, err, reference_prefix), 3);
  EXPECT_EQ(out.str(), GetParam().out);
  EXPECT_EQ(err.str(), read_failed);
  EXPECT_TRUE(counts_asked.empty());
}

INSTANTIATE_TEST_SUITE_P(Reads, UnreadableInput,
                         testing::Values(failing_case{"AtOnce", "", title_and_birthday_prompt},
                                         failing_case{"InsideBirthday", "1953/09/2",
                                                      title_and_birthday_prompt},
                                         failing_case{"BetweenAnswers", "1953/09/21\n", prompts},
                                         failing_case{"InsideCount", "1953/09/21 42", prompts}),
                         case_name());

// A standard input that is not open at all has no buffer: that is a failed read too.
TEST(UnreadableInput, NoBufferIsAFailedRead) {
  std::istream in(nullptr);
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(run_dialogue(in, out, err, reference_prefix), 3);
  EXPECT_EQ(out.str(), title_and_birthday_prompt);
  EXPECT_EQ(err.str(), "qelvaris：无法读取标准输入（Bad file descriptor）。\n");
}

// An error stream that keeps apart the bytes of each call that hands it any. The program's own
// writes each call to the system at once: a line handed over in pieces would reach a shared
// standard error in pieces, torn by the lines of other processes.
class piecewise_error : public std::streambuf {
 public:
  std::vector<std::string> pieces;

 protected:
  std::streamsize xsputn(const char* bytes, std::streamsize size) override {
    pieces.emplace_back(bytes, static_cast<std::size_t>(size));
    return size;
  }
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      pieces.emplace_back(1, traits_type::to_char_type(c));
    }
    return traits_type::not_eof(c);
  }
};

// An output whose every delivery fails with "No space left on device".
class full_output : public std::streambuf {
 protected:
  int sync() override { throw std::system_error(ENOSPC, std::generic_category(), "write"); }
  int_type overflow(int_type) override { return sync(); }
};

// A window that closes with the program: after the last line, the request for a key, and only
// then the wait for it.
int key_waits = 0;
std::string output_when_waiting;
std::ostringstream* watched_output = nullptr;
void count_key_wait() {
  ++key_waits;
  output_when_waiting = watched_output->str();
}

TEST(CloseWindow, AsksForAKeyThenWaitsForIt) {
  std::ostringstream out("找到了！位于 π 小数点后第 417 位。\n", std::ios::ate);
  watched_output = &out;
  key_waits = 0;
  keep_window_until_a_key(out, count_key_wait);
  EXPECT_EQ(key_waits, 1);
  const std::string asked = found_at(417) + "按任意键关闭窗口。";
  EXPECT_EQ(output_when_waiting, asked) << "the request must be on screen before the wait";
  EXPECT_EQ(out.str(), asked);
}

// A request that could not be shown is not waited on: nobody would know the window waits.
TEST(CloseWindow, DoesNotWaitWhenTheRequestCannotBeWritten) {
  full_output broken;
  std::ostream out(&broken);
  key_waits = 0;
  keep_window_until_a_key(out, count_key_wait);
  EXPECT_EQ(key_waits, 0);
}

// A reason far longer than a line may be: 400 two-byte characters.
class verbose_category : public std::error_category {
 public:
  const char* name() const noexcept override { return "verbose"; }
  std::string message(int) const override { return repeated("\u00E9", 400); }
};

const verbose_category verbose;

struct error_line_case {
  const char* name;
  std::string input;
  std::optional<std::error_code> read_fails;  // the reason of a read that fails at once
  bool output_fails;
  decimals_source source;
  std::string line;
};

void PrintTo(const error_line_case& c, std::ostream* os) {
  *os << c.name;
}

class ErrorLine : public testing::TestWithParam<error_line_case> {};

// Every line on standard error is handed over whole, in one call, and a reason too long for a
// line is cut between two characters, so that the line still ends as it should.
TEST_P(ErrorLine, IsHandedOverInOneCall) {
  const error_line_case& c = GetParam();
  std::istringstream answers(c.input);
  failing_input unreadable("", c.read_fails.value_or(std::error_code()));
  std::istream in(c.read_fails ? static_cast<std::streambuf*>(&unreadable) : answers.rdbuf());
  full_output full;
  std::ostringstream written;
  std::ostream out(c.output_fails ? static_cast<std::streambuf*>(&full) : written.rdbuf());
  piecewise_error error;
  std::ostream err(&error);
  run_dialogue(in, out, err, c.source);
  EXPECT_EQ(error.pieces, std::vector<std::string>{c.line});
}

// 512 bytes at most: 38 before the reason and 7 after it leave room for 233 of its characters.
const std::string cut_reason = repeated("\u00E9", 233);

INSTANTIATE_TEST_SUITE_P(
    Lines, ErrorLine,
    testing::Values(
        error_line_case{"NotANumber",
                        "1 abc",
                        {},
                        false,
                        reference_prefix,
                        "qelvaris：搜索位数 \"abc\" 不是数字。\n"},
        error_line_case{
            "OutOfRange",
            "1 99999999999999999999",
            {},
            false,
            reference_prefix,
            "qelvaris：搜索位数 \"99999999999999999999\" 太大，超出了可以表示的范围。\n"},
        error_line_case{
            "OutOfMemory", "1 100", {}, false, out_of_memory_source, out_of_memory(100)},
        error_line_case{"ReadFailed", "", std::error_code(EIO, std::generic_category()), false,
                        reference_prefix, read_failed},
        error_line_case{"WriteFailed",
                        "1 100",
                        {},
                        true,
                        reference_prefix,
                        "qelvaris：无法写入标准输出（No space left on device）。\n"},
        error_line_case{"ReasonCutToFit", "", std::error_code(1, verbose), false, reference_prefix,
                        "qelvaris：无法读取标准输入（" + cut_reason + "）。\n"}),
    case_name());

}  // namespace
