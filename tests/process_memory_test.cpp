// The computation's working memory, measured on the real program: the largest count may take
// at most 3 MB more than the smallest, which leaves room for the 8 bytes an index of the
// spigot's array needs and little else.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "child_process.h"
#include "expected_texts.h"

namespace {

// A run of the program on `input` through peak_memory_of, which reports the program's own
// peak: forked from this test process, the program's peak would start at this one's size.
struct measured_run {
  finished run;
  long peak_kib = -1;
};

measured_run run_measured(const long_input& input) {
  char report[] = "/tmp/qelvaris-peak-XXXXXX";
  const int fd = mkstemp(report);
  EXPECT_GE(fd, 0);
  close(fd);
  spawn_options options;
  options.command = {QELVARIS_PEAK_MEMORY_OF, report, executable()};
  child c = spawn(options);
  send(c, input);
  measured_run measured{finish(c), -1};
  std::ifstream(report) >> measured.peak_kib;
  std::remove(report);
  return measured;
}

measured_run run_measured(const std::string& input) {
  return run_measured(long_input{input, ' ', 0, ""});
}

constexpr long three_megabytes_in_kib = 3'000'000 / 1024;
// The array holds about 3.3 entries per decimal: even at 4 bytes an entry that is over 1 MB.
constexpr long one_megabyte_in_kib = 1'000'000 / 1024;

TEST(WorkingMemory, LargestCountAddsAtMostThreeMegabytesToTheSmallest) {
#ifdef QELVARIS_SANITIZED
  GTEST_SKIP() << "the sanitizers' own bookkeeping grows with the memory the program uses";
#endif
  const measured_run smallest = run_measured("1 100\n");
  const measured_run largest = run_measured("1 100000\n");
  ASSERT_EQ(smallest.run.status, 0);
  ASSERT_EQ(largest.run.status, 0);
  EXPECT_EQ(largest.run.out, prompts + progress(100000) + found_at(1));
  ASSERT_GT(smallest.peak_kib, 0);
  const long added_kib = largest.peak_kib - smallest.peak_kib;
  EXPECT_LE(added_kib, three_megabytes_in_kib);
  // Seeing the array at all shows that the measurement sees the program, not its starter.
  EXPECT_GE(added_kib, one_megabyte_in_kib);
}

// However long a word, the program holds a bounded part of it: of a birthday, the key up to one
// byte longer than the largest count (about 100 KB); of a count, a few bytes. A few hundred
// megabytes cost no more than that over a run with short answers.
constexpr std::size_t three_hundred_megabytes = 300'000'000;
constexpr long longest_key_kib = 100'001 / 1024 + 1;
// What differs between two runs anyway: pages of the stack and the libraries that one run
// touches and another does not. Runs with the same answers differ by up to about 170 KiB here,
// so each side is the least of a few runs, and that still leaves some of it.
constexpr long noise_kib = 128;
constexpr int runs_each = 3;

// The least peak of a few runs on `input`, each of which must give `after_prompts`.
long least_peak_kib(const long_input& input, const std::string& after_prompts) {
  long least = -1;
  for (int i = 0; i < runs_each; ++i) {
    const measured_run r = run_measured(input);
    EXPECT_EQ(r.run.status, 0);
    EXPECT_EQ(r.run.out, prompts + after_prompts);
    EXPECT_GT(r.peak_kib, 0);
    least = least < 0 ? r.peak_kib : std::min(least, r.peak_kib);
  }
  return least;
}

struct long_word_case {
  const char* name;
  long_input input;
  std::string after_prompts;
};

void PrintTo(const long_word_case& c, std::ostream* os) {
  *os << c.name;
}

class LongWordMemory : public testing::TestWithParam<long_word_case> {};

TEST_P(LongWordMemory, HoldsABoundedPartOfTheWord) {
#ifdef QELVARIS_SANITIZED
  GTEST_SKIP() << "the sanitizers' own bookkeeping grows with the memory the program uses";
#endif
  const long normal_kib =
      least_peak_kib({"1953/09/21 100\n", ' ', 0, ""}, progress(100) + not_found);
  const long long_word_kib = least_peak_kib(GetParam().input, GetParam().after_prompts);
  EXPECT_LE(long_word_kib - normal_kib, longest_key_kib + noise_kib);
}

INSTANTIATE_TEST_SUITE_P(
    Words, LongWordMemory,
    testing::Values(long_word_case{"Birthday",
                                   {"", '7', three_hundred_megabytes, " 100\n"},
                                   progress(100) + not_found},
                    long_word_case{"SlashesInsideBirthday",
                                   {"1953/", '/', three_hundred_megabytes, "09/21 424\n"},
                                   progress(424) + found_at(417)},
                    long_word_case{"LeadingZerosOfCount",
                                   {"1953/09/21 ", '0', three_hundred_megabytes, "424\n"},
                                   progress(424) + found_at(417)}),
    [](const testing::TestParamInfo<long_word_case>& info) { return info.param.name; });

}  // namespace
