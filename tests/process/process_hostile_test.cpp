// The real executable in hostile surroundings: standard output that cannot be written,
// standard input that cannot be read or is absurd, too little memory. Each must end in the
// program's defined result, and no failure may pass for a success.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "case_name.h"
#include "child_process.h"
#include "expected_texts.h"

// How gtest names a standard error in a test's parameters.
void PrintTo(error_end end, std::ostream* os) {
  *os << (end == error_end::pipe ? "pipe" : end == error_end::closed ? "closed" : "full device");
}

namespace {

struct write_failure_case {
  const char* name;
  output_end out;
  std::string input;
  int status;
  std::string err;
};

class WriteFailure : public testing::TestWithParam<write_failure_case> {};

// A write that fails ends the run at once with the reason and a status of its own; a reader that
// went away ends it quietly. Never a signal, never status 0.
TEST_P(WriteFailure, EndsTheRunWithItsStatus) {
  const write_failure_case& c = GetParam();
  spawn_options options;
  options.out = c.out;
  const finished f = run_with_input_from_file(c.input, options);
  EXPECT_EQ(f.status, c.status) << "128 + 13 would be SIGPIPE, 128 + 6 an abort";
  EXPECT_EQ(f.signal, 0) << "the program must end by itself, even with status 141";
  EXPECT_EQ(f.err, c.err);
}

const std::string no_space = cannot_write_output + "设备上没有空间）。\n";
const std::string not_open = cannot_write_output + "文件描述符无效）。\n";

INSTANTIATE_TEST_SUITE_P(
    Outputs, WriteFailure,
    testing::Values(
        write_failure_case{"FullDeviceFound", output_end::full_device, "1 100\n", 4, no_space},
        write_failure_case{"FullDeviceNotFound", output_end::full_device, "x 100\n", 4, no_space},
        write_failure_case{"FullDeviceLargestCount", output_end::full_device, "1 100000\n", 4,
                           no_space},
        write_failure_case{"FullDeviceNoInput", output_end::full_device, "", 4, no_space},
        write_failure_case{"ClosedFound", output_end::closed, "1 100\n", 4, not_open},
        write_failure_case{"ClosedNoInput", output_end::closed, "", 4, not_open},
        write_failure_case{"ReaderGoneFound", output_end::reader_gone, "1 100\n", 141, ""},
        write_failure_case{"ReaderGoneNotFound", output_end::reader_gone, "x 100\n", 141, ""},
        write_failure_case{"ReaderGoneDefaultCount", output_end::reader_gone, "1\n", 141, ""}),
    case_name());

struct file_size_case {
  const char* name;
  std::size_t limit;
  std::string written;  // what the file holds at the end
};

class FileSizeLimit : public testing::TestWithParam<file_size_case> {};

// Standard output on a file that reaches the size limit (ulimit -f): the write that passes it
// fails with "文件过大" (file too large) and ends the run with status 4, where SIGXFSZ would have
// killed the program without a word.
TEST_P(FileSizeLimit, EndsTheRunWithStatusFour) {
  const file_size_case& c = GetParam();
  temporary_file output;
  spawn_options options;
  options.out = output_end::file;
  options.output_file = output.path();
  options.file_size_limit = c.limit;
  const finished f = run_with_input_from_file("1 100\n", options);
  EXPECT_EQ(f.status, 4) << "128 + 25 would be SIGXFSZ";
  EXPECT_EQ(f.signal, 0);
  EXPECT_EQ(f.err, cannot_write_output + "文件过大）。\n");
  EXPECT_EQ(output.text(), c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, FileSizeLimit,
    testing::Values(file_size_case{"Nothing", 0, ""},
                    file_size_case{"TitleAndFirstPrompt", title_and_birthday_prompt.size(),
                                   title_and_birthday_prompt},
                    // The progress line is cut two bytes in: the limit lets part of a write go.
                    file_size_case{"InsideTheProgressLine", prompts.size() + 2,
                                   (prompts + progress(100)).substr(0, prompts.size() + 2)}),
    case_name());

struct read_failure_case {
  const char* name;
  input_end in;
  std::string reason;
};

class ReadFailure : public testing::TestWithParam<read_failure_case> {};

// A standard input that cannot be read is not an empty one: the run says why after the first
// prompt, and computes nothing.
TEST_P(ReadFailure, EndsTheRunWithoutAResult) {
  spawn_options options;
  options.in = GetParam().in;
  const finished f = run_with_input("", options);
  EXPECT_EQ(f.out, title_and_birthday_prompt);
  EXPECT_EQ(f.err, cannot_read_input + GetParam().reason + "）。\n");
  EXPECT_EQ(f.status, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ReadFailure,
    testing::Values(read_failure_case{"Closed", input_end::closed, "文件描述符无效"},
                    read_failure_case{"Directory", input_end::directory, "是一个目录"},
                    read_failure_case{"OpenForWritingOnly", input_end::write_only,
                                      "文件描述符无效"}),
    case_name());

// An empty pipe is the end of input, not a failure: the birthday is empty, the count keeps its
// default, and the empty key is found at the first decimal.
TEST(HostileInput, EmptyPipeGivesDefaultCountAndFirstPosition) {
  const finished f = run_with_input("");
  EXPECT_EQ(f.out, prompts + progress(10000) + found_at(1));
  EXPECT_EQ(f.err, "");
  EXPECT_EQ(f.status, 0);
}

// A parent may leave standard input non-blocking: a read before the answer comes says EAGAIN,
// which is neither the end of input nor a failure. The answers come half a second late each.
TEST(HostileInput, NonBlockingInputIsWaitedFor) {
  spawn_options options;
  options.in = input_end::nonblocking_pipe;
  // The processor time of the same run with the answers there at once.
  const double without_waiting = run_with_input("1953/09/21 424\n", options).cpu_seconds;
  child c = spawn(options);
  std::string out;
  ASSERT_TRUE(
      read_until(c.out, out, ending_with(title_and_birthday_prompt), std::chrono::seconds(20)))
      << out;
  const auto waited = std::chrono::milliseconds(500);
  std::this_thread::sleep_for(waited);
  send(c, "1953/09/21 ");
  // The count prompt comes before its answer: a wait that asked for the wrong readiness would
  // hold the program until the input ends.
  ASSERT_TRUE(read_until(c.out, out, ending_with(prompts), std::chrono::seconds(20))) << out;
  std::this_thread::sleep_for(waited);
  send(c, "424\n");
  const finished f = finish(c, out);
  EXPECT_EQ(f.out, prompts + progress(424) + found_at(417));
  EXPECT_EQ(f.err, "");
  EXPECT_EQ(f.status, 0);
  // It waits without spinning. A run takes a small part of a second of processor time, whether
  // or not it waits; a loop that reads again at once takes all of the time it waits that the
  // machine gives it, a good part of it even on a busy machine (the figures are in
  // docs/measurements.md). A tenth of the time waited is allowed beyond the run without waiting.
  const double allowed = 2 * std::chrono::duration<double>(waited).count() / 10;
  EXPECT_LT(f.cpu_seconds - without_waiting, allowed)
      << f.cpu_seconds << " s of processor time, " << without_waiting << " s without waiting";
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

class HostileBytes : public testing::TestWithParam<hostile_bytes_case> {};

// Through the real standard input: its buffer refills every few KiB, and no byte value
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
        hostile_bytes_case{"NulInsideKey", with_nuls("06\00079 100"), progress(100) + not_found},
        hostile_bytes_case{"InvalidUtf8Key", "\xFF\x80\xC0 100\n", progress(100) + not_found},
        hostile_bytes_case{"NulEndsTheCountAnswer", with_nuls("0679 5\000000\n"),
                           progress(100) + found_at(97)},
        hostile_bytes_case{"EndsInsideTheCount", "0679 1", progress(100) + found_at(97)},
        hostile_bytes_case{"ThousandsOfEmptyLines",
                           std::string(20000, '\n') + "0679" + std::string(20000, '\n') + "100",
                           progress(100) + found_at(97)},
        hostile_bytes_case{"KeySpanningManyBufferRefills", std::string(100000, '9') + " 100",
                           progress(100) + not_found}),
    case_name());

// The program given `input`, a piece at a time: it is never held whole in this process.
finished run_with_long_input(const long_input& input, const spawn_options& options = {}) {
  child c = spawn(options);
  send(c, input);
  return finish(c);
}

// Whitespace before a word is skipped without being stored: a flood of empty lines costs no
// memory beyond that of an ordinary run.
TEST(HostileInput, FloodOfEmptyLinesIsSkippedWithoutStoringIt) {
  const long baseline_kib = run_with_input("1 100\n").peak_memory_kib;
  const finished f = run_with_long_input({"", '\n', 25'000'000, "1953/09/21\n424"});
  EXPECT_EQ(f.out, prompts + progress(424) + found_at(417));
  EXPECT_EQ(f.status, 0);
  constexpr long slack_kib = 8 * 1024;
  EXPECT_LE(f.peak_memory_kib - baseline_kib, slack_kib);
}

// ---------------------------------------------------------------------------------------------
// Faults made on demand by a library preloaded into the program (fault_library.cpp)

#ifdef QELVARIS_FAULT_LIBRARY

// Options that preload the library with `settings` (NAME=VALUE).
spawn_options with_faults(std::vector<std::string> settings) {
  spawn_options options;
  settings.push_back(std::string("LD_PRELOAD=") + QELVARIS_FAULT_LIBRARY);
  options.environment = std::move(settings);
  return options;
}

const std::string normal_answers = "1953/09/21 424\n";
const std::string normal_output = prompts + progress(424) + found_at(417);
const std::string rejected_answers = "1953/09/21 abc\n";
const std::string rejected_line = refused_count_line("abc");
const std::string write_failed_no_reason = cannot_write_output + "输入/输出错误）。\n";

struct system_call_fault_case {
  const char* name;
  std::string fault;  // QELVARIS_FAULT: "CALL FD N EFFECT"
  std::string input;
  int status;
  std::string out;
  std::string err;
};

class SystemCallFault : public testing::TestWithParam<system_call_fault_case> {};

// An interrupted call is asked again, a short one is followed by the rest, and a write that
// moves nothing and names no error ends the run instead of being asked again forever.
TEST_P(SystemCallFault, GivesTheSameRunOrItsStatus) {
  const system_call_fault_case& c = GetParam();
  const finished f = run_with_input_from_file(c.input, with_faults({"QELVARIS_FAULT=" + c.fault}));
  EXPECT_EQ(f.status, c.status) << "128 + 6: a write of nothing asked again a thousand times";
  EXPECT_EQ(f.out, c.out);
  EXPECT_EQ(f.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SystemCallFault,
    testing::Values(
        // Standard output: the title and prompt go in the first write, the result line in the
        // fourth.
        system_call_fault_case{"FirstWriteInterrupted", "write 1 1 eintr", normal_answers, 0,
                               normal_output, ""},
        system_call_fault_case{"ResultWriteInterrupted", "write 1 4 eintr", normal_answers, 0,
                               normal_output, ""},
        system_call_fault_case{"FirstWriteHalf", "write 1 1 half", normal_answers, 0, normal_output,
                               ""},
        system_call_fault_case{"ResultWriteHalf", "write 1 4 half", normal_answers, 0,
                               normal_output, ""},
        system_call_fault_case{"FirstWriteMovesNothing", "write 1 1 zero", normal_answers, 4, "",
                               write_failed_no_reason},
        system_call_fault_case{"ResultWriteMovesNothing", "write 1 4 zero", normal_answers, 4,
                               prompts + progress(424), write_failed_no_reason},
        // Standard input.
        system_call_fault_case{"FirstReadInterrupted", "read 0 1 eintr", normal_answers, 0,
                               normal_output, ""},
        system_call_fault_case{"FirstReadHalf", "read 0 1 half", normal_answers, 0, normal_output,
                               ""},
        system_call_fault_case{"FirstReadMovesNothing", "read 0 1 zero", normal_answers, 0,
                               prompts + progress(10000) + found_at(1), ""},
        // Standard error: the line still comes whole, or the status alone tells.
        system_call_fault_case{"ErrorLineInterrupted", "write 2 1 eintr", rejected_answers, 1,
                               prompts, rejected_line},
        system_call_fault_case{"ErrorLineHalf", "write 2 1 half", rejected_answers, 1, prompts,
                               rejected_line},
        system_call_fault_case{"ErrorLineMovesNothing", "write 2 1 zero", rejected_answers, 1,
                               prompts, ""}),
    case_name());

struct error_line_case {
  const char* name;
  std::string input;
  output_end out;
  input_end in;
  std::vector<std::string> settings;  // for the library, beside the log
};

class ErrorLine : public testing::TestWithParam<error_line_case> {};

// Each line on standard error reaches the system in one write: several runs that share one
// standard error (xargs -P, a CI log) do not tear each other's lines.
TEST_P(ErrorLine, ReachesTheSystemInOneWrite) {
  const error_line_case& c = GetParam();
  temporary_file log;
  std::vector<std::string> settings = c.settings;
  settings.push_back("QELVARIS_WRITE_LOG=" + log.path());
  spawn_options options = with_faults(settings);
  options.out = c.out;
  options.in = c.in;
  const finished f = c.in == input_end::file ? run_with_input_from_file(c.input, options)
                                             : run_with_input(c.input, options);
  ASSERT_FALSE(f.err.empty());
  ASSERT_EQ(f.err.back(), '\n');
  std::istringstream writes(log.text());
  std::vector<long> error_writes;
  int fd = 0;
  long result = 0;
  while (writes >> fd >> result) {
    if (fd == 2) {
      error_writes.push_back(result);
    }
  }
  EXPECT_EQ(error_writes, std::vector<long>{static_cast<long>(f.err.size())}) << f.err;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ErrorLine,
    testing::Values(
        error_line_case{"NotANumber", rejected_answers, output_end::pipe, input_end::file, {}},
        error_line_case{
            "OutOfRange", "1 99999999999999999999\n", output_end::pipe, input_end::file, {}},
        error_line_case{
            "WriteFailed", normal_answers, output_end::full_device, input_end::file, {}},
        error_line_case{"ReadFailed", "", output_end::pipe, input_end::directory, {}},
        error_line_case{"OutOfMemory",
                        "1 100000\n",
                        output_end::pipe,
                        input_end::file,
                        {"QELVARIS_HEAP_LIMIT=1048576"}}),
    case_name());

// A heap of a fixed size, full once it has refused a request, and no emergency pool for
// exceptions: the program's reserve is then all that lets the std::bad_alloc that reports the
// failure be thrown.
struct heap_case {
  const char* name;
  std::size_t heap_bytes;
  std::string input;
  error_end err;
  int status;
  std::string out;
  std::string err_text;
};

class SmallHeap : public testing::TestWithParam<heap_case> {};

TEST_P(SmallHeap, EndsWithItsStatusNeverAnAbort) {
  const heap_case& c = GetParam();
  spawn_options options = with_faults({"QELVARIS_HEAP_LIMIT=" + std::to_string(c.heap_bytes)});
  options.err = c.err;
  const finished f = run_with_input_from_file(c.input, options);
  EXPECT_EQ(f.status, c.status) << "128 + 6 is an abort: the exception could not be had";
  EXPECT_EQ(f.out, c.out);
  EXPECT_EQ(f.err, c.err_text);
}

const std::string cannot_go_on = "qelvaris：内存不足，无法继续。\n";
// A megabyte of 7s as the birthday: the key outgrows a short one and asks for room for the
// longest key at once.
const std::string megabyte_key = std::string(1'000'000, '7') + " 100\n";
constexpr std::size_t mib_of_heap = 1 << 20;

INSTANTIATE_TEST_SUITE_P(
    Heaps, SmallHeap,
    testing::Values(
        // A megabyte leaves an ordinary run room, but not the largest count's array.
        heap_case{"SmallestCountRuns", mib_of_heap, "1 100\n", error_end::pipe, 0,
                  prompts + progress(100) + found_at(1), ""},
        heap_case{"LargestCountRunsOut", mib_of_heap, "1 100000\n", error_end::pipe, 2,
                  prompts + progress(100000), out_of_memory(100000)},
        // 150 KB holds what the start takes (about 90 KB) but not the longest key.
        heap_case{"LongKeyRunsOut", 150'000, megabyte_key, error_end::pipe, 2,
                  title_and_birthday_prompt, cannot_go_on},
        // 4 KB do not even hold the reserve: the run ends at once, whether or not its line can
        // be written.
        heap_case{"NoReserveAtStart", 4096, "1 100\n", error_end::pipe, 2, "", cannot_go_on},
        heap_case{"NoReserveAtStartErrorClosed", 4096, "1 100\n", error_end::closed, 2, "", ""},
        heap_case{"NoReserveAtStartErrorFull", 4096, "1 100\n", error_end::full_device, 2, "", ""},
        heap_case{"LargestCountRunsOutErrorClosed", mib_of_heap, "1 100000\n", error_end::closed, 2,
                  prompts + progress(100000), ""},
        heap_case{"LongKeyRunsOutErrorFull", 150'000, megabyte_key, error_end::full_device, 2,
                  title_and_birthday_prompt, ""}),
    case_name());

#endif  // QELVARIS_FAULT_LIBRARY

// Too little memory, through the real program: its address space is limited to a little more
// than a run at count 100 needs, found by measuring. (A sanitizer's runtime reserves terabytes
// of address space for itself, so this is left out of the sanitized build.)
#ifndef QELVARIS_SANITIZED

constexpr std::size_t kib = 1024;
constexpr std::size_t mib = 1024 * kib;

bool runs_to_its_result(const std::string& input, const std::string& after_prompts,
                        std::size_t address_space_limit) {
  spawn_options options;
  options.address_space_limit = address_space_limit;
  // From a file: a run that fails at start may end before a pipe's bytes are all sent, and the
  // failed send would fail the test.
  const finished f = run_with_input_from_file(input, options);
  return f.status == 0 && f.out == prompts + after_prompts && f.err.empty();
}

// The smallest limit, to 16 KiB, under which the run "1 100" comes to its result line.
// Below it the program fails in one way or another: its libraries cannot be mapped, or the
// start-up or the computation runs out.
std::size_t address_space_for(const std::string& input, const std::string& result) {
  std::size_t too_small = 0;
  std::size_t enough = 1024 * mib;
  if (!runs_to_its_result(input, result, enough)) {
    ADD_FAILURE() << "count 100 does not run even within " << enough / mib << " MiB";
    return enough;
  }
  while (enough - too_small > 16 * kib) {
    const std::size_t middle = too_small + (enough - too_small) / 2;
    (runs_to_its_result(input, result, middle) ? enough : too_small) = middle;
  }
  return enough;
}

// The margin covers what differs from one run to the next (a page of stack or so) and stays
// below what count 100000 needs beyond count 100: a third of a million remainders (1.3 MB even
// in the textbook spigot's 32-bit form) and the 100,000 decimals.
constexpr std::size_t margin = 1 * mib;

class TightAddressSpace : public testing::Test {
 protected:
  // Found by the first test that needs it, in SetUp rather than SetUpTestSuite: GoogleTest
  // reports a failure in SetUpTestSuite by skipping the tests, which CTest then shows as skipped.
  void SetUp() override {
    if (limit_ == 0) {
      limit_ = address_space_for("1 100\n", progress(100) + found_at(1)) + margin;
    }
  }

  static spawn_options limited() {
    spawn_options options;
    options.address_space_limit = limit_;
    return options;
  }

  static std::size_t limit_;
};

std::size_t TightAddressSpace::limit_ = 0;

TEST_F(TightAddressSpace, LargestCountEndsWithOneLineAndStatusTwo) {
  ASSERT_TRUE(runs_to_its_result("1 100\n", progress(100) + found_at(1), limit_))
      << "count 100 must still run within " << limit_ / kib << " KiB";
  const finished f = run_with_input("1 100000\n", limited());
  EXPECT_EQ(f.status, 2) << "128 + 6 would be the abort of an uncaught std::bad_alloc; limit "
                         << limit_ / kib << " KiB";
  EXPECT_EQ(f.out, prompts + progress(100000));
  EXPECT_EQ(f.err, out_of_memory(100000));
}

// A word far larger than all the memory the program may have: it is never held whole, and the
// answer is the one the whole word gives.
TEST_F(TightAddressSpace, WordLargerThanTheAddressSpaceIsAnswered) {
  const std::size_t word = 300 * mib;
  ASSERT_GT(word, 4 * limit_);
  const finished birthday = run_with_long_input({"", '7', word, "\n100\n"}, limited());
  EXPECT_EQ(birthday.status, 0) << "limit " << limit_ / kib << " KiB";
  EXPECT_EQ(birthday.out, prompts + progress(100) + not_found);
  EXPECT_EQ(birthday.err, "");

  const finished count = run_with_long_input({"0679 ", '0', word, "100\n"}, limited());
  EXPECT_EQ(count.status, 0);
  EXPECT_EQ(count.out, prompts + progress(100) + found_at(97));
  EXPECT_EQ(count.err, "");
}

class EveryAddressSpaceLimit : public TightAddressSpace,
                               public testing::WithParamInterface<error_end> {};

// Below the limit that a run needs, memory runs out somewhere: while the loader maps and links
// the libraries (before the program runs at all), at start, in reading, in the computation.
// Wherever it does, the run ends with status 2 and the line for the place, never with an abort or a
// signal; and so it does when standard error is closed or full, and the line cannot be written.
// Every limit in steps of 8 KiB, from well below that for count 100 to well above it.
TEST_P(EveryAddressSpaceLimit, EndsInAResultOrTheOutOfMemoryStatus) {
  const std::string word(1'000'000, '7');
  struct input {
    std::string answers;
    std::uint64_t count;
    std::string result_line;
  };
  const input inputs[] = {{"1 100\n", 100, found_at(1)},
                          {word + " 100\n", 100, not_found},
                          {"1 100000\n", 100000, found_at(1)}};
  const bool error_written = GetParam() == error_end::pipe;
  const std::size_t bare = limit_ - margin;
  for (std::size_t limit = bare - 256 * kib; limit <= limit_ + 256 * kib; limit += 8 * kib) {
    for (const input& i : inputs) {
      spawn_options options;
      options.address_space_limit = limit;
      options.err = GetParam();
      const finished f = run_with_input_from_file(i.answers, options);
      SCOPED_TRACE(testing::Message()
                   << "limit " << limit / kib << " KiB, answers of " << i.answers.size()
                   << " bytes: status " << f.status << ", " << f.err);
      // The loader's own failure, before the program ran at all: no status of the program's is
      // 127, and it always writes its title first.
      if (f.status == 127 && f.out.empty()) {
        continue;
      }
      const std::string normal = prompts + progress(i.count) + i.result_line;
      if (f.status == 0) {
        EXPECT_EQ(f.out, normal);
        EXPECT_EQ(f.err, "");
        continue;
      }
      ASSERT_EQ(f.status, 2) << "128 + 6 is an abort";
      EXPECT_EQ(f.out, normal.substr(0, f.out.size()));
      const bool computing = f.out == prompts + progress(i.count);
      const std::string line =
          computing ? out_of_memory(i.count) : "qelvaris：内存不足，无法继续。\n";
      EXPECT_EQ(f.err, error_written ? line : "");
    }
  }
}

std::string error_end_name(const testing::TestParamInfo<error_end>& info) {
  switch (info.param) {
    case error_end::pipe:
      return "ErrorOnPipe";
    case error_end::full_device:
      return "ErrorFull";
    case error_end::closed:
      return "ErrorClosed";
  }
  return "";
}

INSTANTIATE_TEST_SUITE_P(ErrorStreams, EveryAddressSpaceLimit,
                         testing::Values(error_end::pipe, error_end::closed,
                                         error_end::full_device),
                         error_end_name);

#endif  // QELVARIS_SANITIZED

}  // namespace
