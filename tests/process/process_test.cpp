// Drives the real executable through pipes, as a terminal or a script would. The same cases run
// against a Windows build under Wine, where every line feed reaches the pipe as CR LF: each
// expected text goes through as_written for that reason. They run against an ARM64 build under
// qemu-user too, where the NEON kernel computes every decimal, and against this very build
// under qemu-x86_64 as older x86-64 processors, where the dispatch must choose a kernel that the
// processor and the operating system allow.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "case_name.h"
#include "child_process.h"
#include "expected_texts.h"

namespace {

// One run of the program on the given input, compared byte for byte.
struct run_case {
  const char* name;
  std::string input;
  std::string out_after_prompts;
  std::string err;
  int status;
};

class Run : public testing::TestWithParam<run_case> {};

TEST_P(Run, WritesExactlyTheseBytesAndExits) {
  const run_case& c = GetParam();
  const finished f = run_with_input(c.input);
  EXPECT_EQ(f.out, as_written(title_and_birthday_prompt + count_prompt + c.out_after_prompts));
  EXPECT_EQ(f.err, as_written(c.err));
  EXPECT_EQ(f.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Executable, Run,
    testing::Values(
        run_case{"BirthdayThenEndOfInput", "1953/09/21\n", progress(10000) + found_at(417), "", 0},
        run_case{"NotFound", "1990-01-02 50\n", progress(100) + not_found, "", 0},
        run_case{"NotFoundAtTheLargestCount", "1990-01-02 99999999\n", progress(100000) + not_found,
                 "", 0},
        // A rejected count: nothing is computed, one line on standard error, status 1.
        run_case{"RejectedCount", "1953/09/21\nabc\n", "", refused_count_line("abc"), 1},
        run_case{"OutOfRangeCount", "1953/09/21\n99999999999999999999\n", "",
                 count_beyond_64_bits_line("99999999999999999999"), 1},
        // Answers typed on Windows end with CR LF. Its text-mode input hands the program LF
        // alone, but the same bytes through a POSIX pipe keep the CR, which must end a word like
        // any whitespace. The match ends at the 424th decimal: a CR kept in the count would not
        // change the number, but a CR kept in the key would never be found.
        run_case{"CrLfFoundAtTheLastDecimal", "1953/09/21\r\n424\r\n",
                 progress(424) + found_at(417), "", 0},
        run_case{"CrLfOneDecimalShort", "1953/09/21\r\n423\r\n", progress(423) + not_found, "", 0},
        run_case{"CrLfEmptyLinesSkipped", "\r\n\r\n0679\r\n\r\n100\r\n",
                 progress(100) + found_at(97), "", 0},
        // The echo of a rejected answer would show a kept CR as \x0D.
        run_case{"CrLfRejectedAnswerEchoedWithoutCr", "1953/09/21\r\nabc\r\n", "",
                 refused_count_line("abc"), 1}),
    case_name());

// Each prompt must reach the pipe while the program waits for its answer: the answer is sent
// only once the prompt has been read, so a missing flush leaves both sides waiting and fails.
// The first wait also covers the start of the process, which under Wine takes a few seconds.
TEST(Executable, EachPromptArrivesBeforeItsAnswer) {
  child c = spawn();
  std::string out;
  ASSERT_TRUE(read_until(c.out, out, ending_with(as_written(title_and_birthday_prompt)),
                         std::chrono::seconds(60)))
      << "birthday prompt not flushed; got: " << out;
  send(c, "0679\n");
  ASSERT_TRUE(read_until(c.out, out,
                         ending_with(as_written(title_and_birthday_prompt + count_prompt)),
                         std::chrono::seconds(20)))
      << "count prompt not flushed; got: " << out;
  send(c, "100\n");
  const finished f = finish(c, out);
  EXPECT_EQ(f.out,
            as_written(title_and_birthday_prompt + count_prompt + progress(100) + found_at(97)));
  EXPECT_EQ(f.status, 0);
}

// Ctrl-Z then Enter at a Windows console reaches the program as the bytes 1A 0D 0A, and its C
// runtime reads text-mode input only up to the 1A: that ends the input, so the count keeps its
// default, as the README tells Windows users. The program itself gives 1A no meaning, so the
// Linux build takes it as a word like any other byte, and refuses it as a count.
TEST(Executable, CtrlZEndsTheInputOfTheWindowsBuildOnly) {
  const finished f = run_with_input("1953/09/21\r\n\x1A\r\n");
  if (executable().ends_with(".exe")) {
    EXPECT_EQ(f.out, as_written(prompts + progress(10000) + found_at(417)));
    EXPECT_EQ(f.err, "");
    EXPECT_EQ(f.status, 0);
  } else {
    EXPECT_EQ(f.out, prompts);
    EXPECT_EQ(f.err, refused_count_line("\\x1A"));
    EXPECT_EQ(f.status, 1);
  }
}

// Streams that the system will not serve, in the forms every platform's C runtime allows: a
// pipe whose reader has gone, a device with no space left, a standard input that is not open.
// The system's words for the reason differ from one C runtime to the next; the line around them
// does not.
struct broken_stream_case {
  const char* name;
  input_end in;
  output_end out;
  int status;
  std::string out_text;    // what reaches standard output
  std::string error_line;  // how the line on standard error begins; "" for no line at all
};

class BrokenStream : public testing::TestWithParam<broken_stream_case> {};

TEST_P(BrokenStream, EndsTheRunWithItsStatusAndOneLine) {
  const broken_stream_case& c = GetParam();
  spawn_options options;
  options.in = c.in;
  options.out = c.out;
  // The answers on a file, since the program may end before it reads them.
  const std::string answers = "1953/09/21 424\n";
  const finished f = c.in == input_end::file ? run_with_input_from_file(answers, options)
                                             : run_with_input(answers, options);
  EXPECT_EQ(f.status, c.status) << "128 + 13 would be SIGPIPE";
  EXPECT_EQ(f.signal, 0) << "the program must end by itself, even with status 141";
  EXPECT_EQ(f.out, as_written(c.out_text));
  if (c.error_line.empty()) {
    EXPECT_EQ(f.err, "");
  } else {
    EXPECT_TRUE(f.err.starts_with(c.error_line)) << f.err;
    EXPECT_TRUE(f.err.ends_with(as_written("）。\n"))) << f.err;
    EXPECT_EQ(std::count(f.err.begin(), f.err.end(), '\n'), 1) << f.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, BrokenStream,
    testing::Values(broken_stream_case{"ReaderGone", input_end::file, output_end::reader_gone, 141,
                                       "", ""},
                    broken_stream_case{"FullDevice", input_end::file, output_end::full_device, 4,
                                       "", cannot_write_output},
                    broken_stream_case{"InputNotOpen", input_end::closed, output_end::pipe, 3,
                                       title_and_birthday_prompt, cannot_read_input}),
    case_name());

}  // namespace
