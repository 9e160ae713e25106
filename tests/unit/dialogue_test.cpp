// The dialogue's steps and statuses (dialogue.cpp), run over string streams.
#include "dialogue.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <ios>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "case_name.h"
#include "dialogue_run.h"
#include "expected_texts.h"

namespace {

struct answered_case {
  const char* name;
  std::string input;
  std::uint64_t count;
  std::string result;
};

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

class RejectedCount : public testing::TestWithParam<rejected_case> {};

TEST_P(RejectedCount, ComputesNothingAndExplainsOnStandardError) {
  const rejected_case& c = GetParam();
  const dialogue_run r = run("1953/09/21\n" + c.count_answer + "\n");
  EXPECT_EQ(r.out, prompts);
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(counts_asked.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, RejectedCount,
    testing::Values(
        rejected_case{"Letters", "abc", refused_count_line("abc")},
        rejected_case{"SignAlone", "-", refused_count_line("-")},
        rejected_case{"SignThenLetter", "+x", refused_count_line("+x")},
        rejected_case{"FullWidthDigits", "１００", refused_count_line("１００")},
        rejected_case{"TwentyNines", "99999999999999999999",
                      count_beyond_64_bits_line("99999999999999999999")},
        rejected_case{"TwoToThe64", "18446744073709551616",
                      count_beyond_64_bits_line("18446744073709551616")},
        rejected_case{"NegativeTwentyNines", "-99999999999999999999",
                      count_beyond_64_bits_line("-99999999999999999999")},
        rejected_case{"NulByteEscaped", std::string("\0", 1), refused_count_line("\\x00")},
        rejected_case{"NulBeforeDigits", std::string("\0005", 2), refused_count_line("\\x005")},
        rejected_case{"MegabyteOfNines", std::string(1'000'000, '9'),
                      count_beyond_64_bits_line(std::string(64, '9') + "…")},
        // What reaches the terminal is valid UTF-8 with no control character in it.
        rejected_case{"InvalidUtf8Escaped", "\xC0\xAF\xFF", refused_count_line("\\xC0\\xAF\\xFF")},
        rejected_case{"LoneContinuationEscaped", "a\x80z", refused_count_line("a\\x80z")},
        rejected_case{"OverlongSlashEscaped", "\xE0\x80\xAF",
                      refused_count_line("\\xE0\\x80\\xAF")},
        rejected_case{"SurrogateEscaped", "\xED\xA0\x80", refused_count_line("\\xED\\xA0\\x80")},
        rejected_case{"BeyondUnicodeEscaped", "\xF4\x90\x80\x80",
                      refused_count_line("\\xF4\\x90\\x80\\x80")},
        // F5 to F7 would lead 4-byte forms beyond U+10FFFF, past every second byte's range.
        rejected_case{"LeadBytesF5ToF7Escaped", "\xF5\x80\x80\x80\xF7\xBF\xBF\xBF",
                      refused_count_line("\\xF5\\x80\\x80\\x80\\xF7\\xBF\\xBF\\xBF")},
        rejected_case{"SequenceCutShortEscaped", "\xE6\x95", refused_count_line("\\xE6\\x95")},
        rejected_case{"C1ControlEscaped",
                      "\xC2\x9B"
                      "2J",
                      refused_count_line("\\xC2\\x9B2J")},
        rejected_case{"WellFormedKeptWhole", "\xC2\xA0\xF0\x9F\x8E\x82",
                      refused_count_line("\xC2\xA0\xF0\x9F\x8E\x82")},
        rejected_case{"LongRunOfContinuationBytes", std::string(70, '\x80'),
                      refused_count_line(repeated("\\x80", 64) + "…")},
        rejected_case{"ControlBytesEscaped", "x\x1b[2J\\", refused_count_line("x\\x1B[2J\\x5C")},
        rejected_case{"DeleteEscaped", "x\x7Fy", refused_count_line("x\\x7Fy")},
        // Invisible characters that would reorder the rest of the terminal line, or break it.
        rejected_case{"RightToLeftOverrideEscaped", "\u202E1234",
                      refused_count_line("\\xE2\\x80\\xAE1234")},
        rejected_case{"ArabicLetterMarkEscaped", "a\u061Cb", refused_count_line("a\\xD8\\x9Cb")},
        rejected_case{"LineSeparatorsEscaped", "\u2028\u2029",
                      refused_count_line("\\xE2\\x80\\xA8\\xE2\\x80\\xA9")},
        rejected_case{"LeftToRightMarksEscaped", "\u200E\u200F",
                      refused_count_line("\\xE2\\x80\\x8E\\xE2\\x80\\x8F")},
        rejected_case{
            "EmbeddingsAndIsolatesEscaped", "\u202A\u202D\u2066\u2069",
            refused_count_line("\\xE2\\x80\\xAA\\xE2\\x80\\xAD\\xE2\\x81\\xA6\\xE2\\x81\\xA9")},
        // Their neighbours are ordinary characters and stay as they are.
        rejected_case{"NeighboursOfTheEscapedKept", "\u061B\u200A\u2010\u2027\u202F\u205F\u2070",
                      refused_count_line("\u061B\u200A\u2010\u2027\u202F\u205F\u2070")},
        // A zero-width space, as a copy and paste brings it, would make the echo look like a
        // number that was refused for no reason.
        rejected_case{"ZeroWidthSpaceBeforeDigits", "\u200B100000",
                      refused_count_line("\\xE2\\x80\\x8B100000")},
        // A double quote would seem to end the echo early.
        rejected_case{"DoubleQuoteEscaped", "a\"b", refused_count_line("a\\x22b")},
        // The edges of the checks: the last C0 control, the smallest 4-byte form and the overlong
        // one just below it, a last continuation byte that is not one, and a 4-byte character
        // that starts inside the echo's limit but does not end there.
        rejected_case{"LastControlEscaped", "x\x1Fy", refused_count_line("x\\x1Fy")},
        rejected_case{"SmallestFourByteKept", "\xF0\x90\x80\x80",
                      refused_count_line("\xF0\x90\x80\x80")},
        rejected_case{"OverlongFourByteEscaped", "\xF0\x8F\xBF\xBF",
                      refused_count_line("\\xF0\\x8F\\xBF\\xBF")},
        rejected_case{"LastContinuationByteChecked", "\xE6\x95z",
                      refused_count_line("\\xE6\\x95z")},
        rejected_case{"FourByteCharacterAcrossTheLimit", std::string(63, 'z') + "\U0001F382z",
                      refused_count_line(std::string(63, 'z') + "…")},
        rejected_case{"FourByteCharacterEndingAtTheLimit", std::string(60, 'z') + "\U0001F382z",
                      refused_count_line(std::string(60, 'z') + "\U0001F382…")},
        rejected_case{"LongAnswerCut", std::string(500, 'z'),
                      refused_count_line(std::string(64, 'z') + "…")},
        rejected_case{"CutAtCharacterBoundary", std::string(63, 'z') + "数字",
                      refused_count_line(std::string(63, 'z') + "…")}),
    case_name());

struct out_of_memory_case {
  const char* name;
  std::string input;
  std::uint64_t count;
};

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

struct failing_case {
  const char* name;
  std::string before_failure;
  std::string out;
};

class UnreadableInput : public testing::TestWithParam<failing_case> {};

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
  EXPECT_EQ(err.str(), cannot_read_input + "文件描述符无效）。\n");
}

struct reason_case {
  const char* name;
  std::error_code reason;
  std::string said;  // between the parentheses of the line
};

class FailureReason : public testing::TestWithParam<reason_case> {};

// The reason is told in Chinese, as a Chinese Linux or Windows words it, on both platforms; one
// that no table holds keeps the system's text.
TEST_P(FailureReason, IsToldInChinese) {
  const reason_case& c = GetParam();
  failing_input buffer("", c.reason);
  std::istream in(&buffer);
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(run_dialogue(in, out, err, reference_prefix), 3);
  EXPECT_EQ(err.str(), cannot_read_input + c.said + "）。\n");
}

std::error_code generic(int error) {
  return {error, std::generic_category()};
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, FailureReason,
    testing::Values(
        reason_case{"BadDescriptor", generic(EBADF), "文件描述符无效"},
        reason_case{"Directory", generic(EISDIR), "是一个目录"},
        reason_case{"NoPermission", generic(EACCES), "权限不够"},
        reason_case{"NotPermitted", generic(EPERM), "不允许的操作"},
        reason_case{"NoSpace", generic(ENOSPC), "设备上没有空间"},
        reason_case{"FileTooLarge", generic(EFBIG), "文件过大"},
        reason_case{"InputOutput", generic(EIO), "输入/输出错误"},
        reason_case{"ConnectionReset", generic(ECONNRESET), "连接被对方重置"},
        reason_case{"NotConnected", generic(ENOTCONN), "连接尚未建立"},
        reason_case{"TimedOut", generic(ETIMEDOUT), "连接超时"},
        reason_case{"OutOfMemory", generic(ENOMEM), "内存不足"},
        reason_case{"InvalidArgument", generic(EINVAL), "参数无效"},
        reason_case{"BrokenPipe", generic(EPIPE), "管道已断开"},
        reason_case{"ReadOnly", generic(EROFS), "只读文件系统"},
        reason_case{"NoDevice", generic(ENODEV), "没有那个设备"},
        reason_case{"NoDeviceOrAddress", generic(ENXIO), "没有那个设备或地址"},
        reason_case{"NoSuchFile", generic(ENOENT), "没有那个文件或目录"},
        reason_case{"Canceled", generic(ECANCELED), "操作已取消"},
        // The system's category names the same conditions as the generic one on POSIX.
        reason_case{"SystemCategory", {EIO, std::system_category()}, "输入/输出错误"},
        reason_case{"StreamError", std::make_error_code(std::io_errc::stream), "输入/输出流错误"},
        // Not in the table: the system's own text.
        reason_case{"NotInTheTable", generic(ENOTTY), std::generic_category().message(ENOTTY)}),
    case_name());

// A window that closes with the program: after the last line, the request for a key, and only
// then the wait for it.
int key_waits = 0;
std::string output_when_waiting;
std::ostringstream* watched_output = nullptr;
void count_key_wait() {
  ++key_waits;
  output_when_waiting = watched_output != nullptr ? watched_output->str() : "";
}

TEST(CloseWindow, AsksForAKeyThenWaitsForIt) {
  std::ostringstream out("找到了！位于 π 小数点后第 417 位。\n", std::ios::ate);
  watched_output = &out;
  key_waits = 0;
  keep_window_until_a_key(out, count_key_wait);
  EXPECT_EQ(key_waits, 1);
  const std::string asked = found_at(417) + close_window_prompt;
  EXPECT_EQ(output_when_waiting, asked) << "the request must be on screen before the wait";
  EXPECT_EQ(out.str(), asked);
}

// A request that could not be shown is not waited on: nobody would know the window waits.
TEST(CloseWindow, DoesNotWaitWhenTheRequestCannotBeWritten) {
  full_output broken;
  std::ostream out(&broken);
  watched_output = nullptr;  // an output of no other test, nor one that has gone
  key_waits = 0;
  keep_window_until_a_key(out, count_key_wait);
  EXPECT_EQ(key_waits, 0);
}

}  // namespace
