// The real executable in hostile surroundings: standard output that cannot be written,
// standard input that is closed or absurd, too little memory. Each must end in the program's
// defined result.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "child_process.h"
#include "expected_texts.h"

namespace {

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

// A large input written to a temporary file a piece at a time, so that it is never held in
// this process: the child's peak memory then shows the program's own, not a copy of ours.
class input_file {
 public:
  input_file() {
    const char* dir = std::getenv("TMPDIR");
    path_ = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/qelvaris-input-XXXXXX";
    fd_ = mkstemp(path_.data());
    if (fd_ < 0) {
      ADD_FAILURE() << "cannot create " << path_;
    }
  }
  ~input_file() {
    close(fd_);
    unlink(path_.c_str());
  }
  input_file(const input_file&) = delete;
  input_file& operator=(const input_file&) = delete;

  void append(char byte, std::size_t times) {
    const std::string chunk(std::min<std::size_t>(times, 1 << 20), byte);
    for (std::size_t left = times; left > 0;) {
      const std::size_t now = std::min(left, chunk.size());
      append(std::string_view(chunk).substr(0, now));
      left -= now;
    }
  }
  void append(std::string_view bytes) {
    ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    size_ += bytes.size();
  }

  finished run(std::optional<std::size_t> address_space_limit = {}) const {
    return run_with_input("", {input_end::file, output_end::pipe, path_, address_space_limit});
  }
  long size_kib() const { return static_cast<long>(size_ / 1024); }

 private:
  std::string path_;
  int fd_ = -1;
  std::size_t size_ = 0;
};

// The same program on a two-word input: the runtime's own footprint (large under a sanitizer)
// is not counted against the input.
long baseline_peak_memory_kib() {
  input_file small;
  small.append("1 100\n");
  return small.run().peak_memory_kib;
}

constexpr std::size_t hundred_megabytes = 100'000'000;

// The word is read into one string and the key is a copy without the slashes, so the peak is
// about twice the word. Sanitized builds also keep freed blocks in quarantine for a while,
// which adds up to once more.
#ifdef QELVARIS_SANITIZED
constexpr long allowed_multiple_of_input = 5;
#else
constexpr long allowed_multiple_of_input = 3;
#endif

TEST(HostileInput, HundredMegabyteBirthdayIsNotFoundInBoundedMemory) {
  input_file input;
  input.append('7', hundred_megabytes);
  input.append("\n100\n");
  const finished f = input.run();
  EXPECT_EQ(f.out, prompts + "计算中：100 位...\n" + not_found);
  EXPECT_EQ(f.err, "");
  EXPECT_EQ(f.status, 0);
  const long grown_kib = f.peak_memory_kib - baseline_peak_memory_kib();
  EXPECT_GE(grown_kib, input.size_kib()) << "the word must be held whole to be searched";
  EXPECT_LE(grown_kib, allowed_multiple_of_input * input.size_kib());
}

// Whitespace before a word is skipped without being stored: a flood of empty lines costs no
// memory beyond that of an ordinary run.
TEST(HostileInput, FloodOfEmptyLinesIsSkippedWithoutStoringIt) {
  input_file input;
  input.append('\n', hundred_megabytes / 4);
  input.append("1953/09/21");
  input.append('\n', 1000);
  input.append("424");
  const finished f = input.run();
  EXPECT_EQ(f.out, prompts + "计算中：424 位...\n找到了！位于 π 小数点后第 417 位。\n");
  EXPECT_EQ(f.status, 0);
  constexpr long slack_kib = 8 * 1024;
  EXPECT_LE(f.peak_memory_kib - baseline_peak_memory_kib(), slack_kib);
}

// Out of memory, through the real program: its address space is limited to a little more
// than a run at count 100 needs, found by measuring, so that the count 100000 cannot have its
// working memory. (A sanitizer's runtime reserves terabytes of address space for itself, so
// this is left out of the sanitized build.)
#ifndef QELVARIS_SANITIZED

constexpr std::size_t kib = 1024;
constexpr std::size_t mib = 1024 * kib;

bool runs_to_its_result(const input_file& input, const std::string& after_prompts,
                        std::size_t address_space_limit) {
  const finished f = input.run(address_space_limit);
  return f.status == 0 && f.out == prompts + after_prompts && f.err.empty();
}

// The smallest limit, to 16 KiB, under which the run "1 100" comes to its result line.
// Below it the program fails in one way or another: its libraries cannot be mapped, or the
// start-up or the computation runs out.
std::size_t address_space_for(const input_file& count_100, const std::string& result) {
  std::size_t too_small = 0;
  std::size_t enough = 1024 * mib;
  if (!runs_to_its_result(count_100, result, enough)) {
    ADD_FAILURE() << "count 100 does not run even within " << enough / mib << " MiB";
    return enough;
  }
  while (enough - too_small > 16 * kib) {
    const std::size_t middle = too_small + (enough - too_small) / 2;
    (runs_to_its_result(count_100, result, middle) ? enough : too_small) = middle;
  }
  return enough;
}

// The margin covers what differs from one run to the next (a page of stack or so) and stays
// below what count 100000 needs beyond count 100: a third of a million remainders (1.3 MB even
// in the textbook spigot's 32-bit form) and the 100,000 decimals.
constexpr std::size_t margin = 1 * mib;

TEST(OutOfMemory, LargestCountEndsWithOneLineAndStatusTwo) {
  input_file count_100;
  count_100.append("1 100\n");
  const std::string result_100 = progress(100) + found_at(1);
  const std::size_t limit = address_space_for(count_100, result_100) + margin;
  ASSERT_TRUE(runs_to_its_result(count_100, result_100, limit))
      << "count 100 must still run within " << limit / kib << " KiB";

  input_file large;
  large.append("1 100000\n");
  const finished f = large.run(limit);
  EXPECT_EQ(f.status, 2) << "128 + 6 would be the abort of an uncaught std::bad_alloc; limit "
                         << limit / kib << " KiB";
  EXPECT_EQ(f.out, prompts + progress(100000));
  EXPECT_EQ(f.err, out_of_memory(100000));
}

#endif  // QELVARIS_SANITIZED

}  // namespace
