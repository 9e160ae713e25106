// The computation's working memory, measured on the real program: the largest count may take
// at most 3 MB more than the smallest, which leaves room for the 8 bytes an index of the
// spigot's array needs and little else.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "case_name.h"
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
  const temporary_file report;
  spawn_options options;
  options.command = {QELVARIS_PEAK_MEMORY_OF, report.path(), executable()};
  child c = spawn(options);
  send(c, input);
  measured_run measured{finish(c), -1};
  std::ifstream(report.path()) >> measured.peak_kib;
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

#ifdef QELVARIS_FAULT_LIBRARY

// However long a word, the program holds a bounded part of it: of a birthday, the key up to one
// byte longer than the largest count (about 100 KB); of a count, a few bytes. A few hundred
// megabytes cost no more than that over a run with short answers.
//
// The heap is measured by the preloaded test library, which counts every byte the program
// allocates: unlike the peak of resident memory, which differs between identical runs (pages of
// the libraries that one run touches and another does not; docs/measurements.md gives by how
// much), it is the same on every run, and the bound can be exact.
constexpr std::size_t three_hundred_megabytes = 300'000'000;
constexpr long long longest_key = 100'001;
// The longest key is taken at once when the key outgrows a short one (7680 bytes, the capacity
// before it), and during that move both are held.
constexpr long long short_key_before_the_longest = 8 * 1024;
// What the allocator rounds a request up to, and the count answer's few bytes.
constexpr long long allocator_slack = 1024;
// Beyond the heap, nothing of the word may be held either: the peaks of resident memory may
// differ by their noise only, far below the word.
constexpr long resident_noise_kib = 8 * 1024;

struct long_word_case {
  const char* name;
  long_input input;
  std::string after_prompts;
  std::string short_answers;  // the same answers with the long part left out
  long long kept_bytes;       // what of the long part the program may hold
};

class LongWordMemory : public testing::TestWithParam<long_word_case> {};

struct heap_measured_run {
  finished run;
  long long heap_peak = -1;
};

// A run of the program on `input` with the test library counting its heap.
heap_measured_run run_counting_heap(const long_input& input) {
  const temporary_file report;
  spawn_options options;
  options.environment = {std::string("LD_PRELOAD=") + QELVARIS_FAULT_LIBRARY,
                         "QELVARIS_HEAP_PEAK_REPORT=" + report.path()};
  child c = spawn(options);
  send(c, input);
  heap_measured_run measured{finish(c), -1};
  std::ifstream(report.path()) >> measured.heap_peak;
  return measured;
}

TEST_P(LongWordMemory, HoldsABoundedPartOfTheWord) {
  const long_word_case& c = GetParam();
  const heap_measured_run short_answers = run_counting_heap({c.short_answers, ' ', 0, ""});
  const heap_measured_run long_word = run_counting_heap(c.input);
  ASSERT_EQ(short_answers.run.status, 0);
  EXPECT_EQ(long_word.run.status, 0);
  EXPECT_EQ(long_word.run.out, prompts + c.after_prompts);
  ASSERT_GT(short_answers.heap_peak, 0);
  EXPECT_LE(long_word.heap_peak - short_answers.heap_peak, c.kept_bytes + allocator_slack);
  EXPECT_LE(long_word.run.peak_memory_kib - short_answers.run.peak_memory_kib, resident_noise_kib);
}

INSTANTIATE_TEST_SUITE_P(
    Words, LongWordMemory,
    testing::Values(long_word_case{"Birthday",
                                   {"", '7', three_hundred_megabytes, " 100\n"},
                                   progress(100) + not_found,
                                   "7 100\n",
                                   longest_key + short_key_before_the_longest},
                    long_word_case{"SlashesInsideBirthday",
                                   {"1953/", '/', three_hundred_megabytes, "09/21 424\n"},
                                   progress(424) + found_at(417),
                                   "1953/09/21 424\n",
                                   0},
                    long_word_case{"LeadingZerosOfCount",
                                   {"1953/09/21 ", '0', three_hundred_megabytes, "424\n"},
                                   progress(424) + found_at(417),
                                   "1953/09/21 424\n",
                                   0}),
    case_name());

#else

TEST(LongWordMemory, HoldsABoundedPartOfTheWord) {
  GTEST_SKIP() << "needs the preloaded test library, which the sanitized build goes without";
}

#endif  // QELVARIS_FAULT_LIBRARY

}  // namespace
