// The real executable in hostile surroundings: standard output that cannot be written,
// standard input that is closed or absurd. Each must end in the program's defined result.
#include <gtest/gtest.h>

#include <string>

#include "child_process.h"

namespace {

const std::string prompts = "Qelvaris\n生日 yyyy/mm/dd：搜索位数（默认 10000）：";
const std::string not_found = "这次还没找到，但你依然是独一无二的数字。\n";

struct write_failure_case {
  const char* name;
  output_end out;
  std::string input;
};

void PrintTo(const write_failure_case& c, std::ostream* os) {
  *os << c.name;
}

class WriteFailure : public testing::TestWithParam<write_failure_case> {};

// Failed writes to standard output are neither detected nor reported: no crash, no signal,
// nothing on standard error, and the same status 0 as a run whose output arrived.
TEST_P(WriteFailure, IsIgnoredAndTheRunEndsWithStatusZero) {
  const write_failure_case& c = GetParam();
  const finished f = run_with_input(c.input, {input_end::pipe, c.out});
  EXPECT_EQ(f.status, 0) << "128 + 13 would be SIGPIPE, 128 + 6 an abort";
  EXPECT_EQ(f.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, WriteFailure,
    testing::Values(write_failure_case{"FullDeviceFound", output_end::full_device, "1 100\n"},
                    write_failure_case{"FullDeviceNotFound", output_end::full_device, "x 100\n"},
                    write_failure_case{"FullDeviceDefaultCount", output_end::full_device, "1\n"},
                    write_failure_case{"ReaderGoneFound", output_end::reader_gone, "1 100\n"},
                    write_failure_case{"ReaderGoneNotFound", output_end::reader_gone, "x 100\n"},
                    write_failure_case{"ReaderGoneDefaultCount", output_end::reader_gone, "1\n"}),
    [](const testing::TestParamInfo<write_failure_case>& info) { return info.param.name; });

// With no input at all the birthday is empty, the count keeps its default, and the empty key
// is found at the first decimal: whether input is an empty pipe or not open at all.
TEST(HostileInput, EmptyPipeGivesDefaultCountAndFirstPosition) {
  const finished f = run_with_input("");
  EXPECT_EQ(f.out, prompts + "计算中：10000 位...\n找到了！位于 π 小数点后第 1 位。\n");
  EXPECT_EQ(f.err, "");
  EXPECT_EQ(f.status, 0);
}

TEST(HostileInput, ClosedStandardInputIsTheEndOfInput) {
  const finished f = run_with_input("", {input_end::closed, output_end::pipe});
  EXPECT_EQ(f.out, prompts + "计算中：10000 位...\n找到了！位于 π 小数点后第 1 位。\n");
  EXPECT_EQ(f.err, "");
  EXPECT_EQ(f.status, 0);
}

// A string literal that holds NUL bytes, whole.
template <std::size_t size>
std::string with_nuls(const char (&literal)[size]) {
  return std::string(literal, size - 1);
}

struct hostile_bytes_case {
  const char* name;
  std::string input;
  std::string after_prompts;
};

void PrintTo(const hostile_bytes_case& c, std::ostream* os) {
  *os << c.name;
}

class HostileBytes : public testing::TestWithParam<hostile_bytes_case> {};

// Through the real standard input: its file buffer refills every few KiB, and no byte value
// (NUL, a lone UTF-8 continuation, 0xFF) may end a word or the input early.
TEST_P(HostileBytes, GiveTheirDefinedResult) {
  const hostile_bytes_case& c = GetParam();
  const finished f = run_with_input(c.input);
  EXPECT_EQ(f.out, prompts + c.after_prompts);
  EXPECT_EQ(f.err, "");
  EXPECT_EQ(f.status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, HostileBytes,
    testing::Values(
        hostile_bytes_case{"NulInsideKey", with_nuls("06\00079 100"),
                           "计算中：100 位...\n" + not_found},
        hostile_bytes_case{"InvalidUtf8Key", "\xFF\x80\xC0 100\n",
                           "计算中：100 位...\n" + not_found},
        hostile_bytes_case{"NulEndsTheCountAnswer", with_nuls("0679 5\000000\n"),
                           "计算中：100 位...\n找到了！位于 π 小数点后第 97 位。\n"},
        hostile_bytes_case{"EndsInsideTheCount", "0679 1",
                           "计算中：100 位...\n找到了！位于 π 小数点后第 97 位。\n"},
        hostile_bytes_case{"ThousandsOfEmptyLines",
                           std::string(20000, '\n') + "0679" + std::string(20000, '\n') + "100",
                           "计算中：100 位...\n找到了！位于 π 小数点后第 97 位。\n"},
        hostile_bytes_case{"KeySpanningManyBufferRefills", std::string(100000, '9') + " 100",
                           "计算中：100 位...\n" + not_found}),
    [](const testing::TestParamInfo<hostile_bytes_case>& info) { return info.param.name; });

// Memory is judged against a run of the same program on a two-word input, so that the
// runtime's own footprint (large under a sanitizer) does not count against the input.
long baseline_peak_memory_kib() {
  static const long baseline = run_with_input("1 100\n").peak_memory_kib;
  return baseline;
}

constexpr std::size_t hundred_megabytes = 100'000'000;

// The word is read into one string and the key is a copy without the slashes, so the peak is
// about two and a quarter times the word (string capacity grows by doubling). Sanitized
// builds also keep freed blocks in quarantine for a while, which adds up to once more.
#ifdef QELVARIS_SANITIZED
constexpr long allowed_multiple_of_input = 5;
#else
constexpr long allowed_multiple_of_input = 3;
#endif

TEST(HostileInput, HundredMegabyteBirthdayIsNotFoundInBoundedMemory) {
  const std::string input = std::string(hundred_megabytes, '7') + "\n100\n";
  const finished f = run_with_input(input);
  EXPECT_EQ(f.out, prompts + "计算中：100 位...\n" + not_found);
  EXPECT_EQ(f.err, "");
  EXPECT_EQ(f.status, 0);
  const long input_kib = static_cast<long>(input.size() / 1024);
  const long grown_kib = f.peak_memory_kib - baseline_peak_memory_kib();
  EXPECT_GE(grown_kib, input_kib) << "the word must be held whole to be searched";
  EXPECT_LE(grown_kib, allowed_multiple_of_input * input_kib);
}

// Whitespace before a word is skipped without being stored: a flood of empty lines costs no
// memory beyond that of an ordinary run.
TEST(HostileInput, FloodOfEmptyLinesIsSkippedWithoutStoringIt) {
  const std::string input =
      std::string(hundred_megabytes / 4, '\n') + "1953/09/21" + std::string(1000, '\n') + "424";
  const finished f = run_with_input(input);
  EXPECT_EQ(f.out, prompts + "计算中：424 位...\n找到了！位于 π 小数点后第 417 位。\n");
  EXPECT_EQ(f.status, 0);
  constexpr long slack_kib = 8 * 1024;
  EXPECT_LE(f.peak_memory_kib - baseline_peak_memory_kib(), slack_kib);
}

}  // namespace
