// The computation's working memory, measured on the real program: the largest count may take
// at most 3 MB more than the smallest, which leaves room for the 8 bytes an index of the
// spigot's array needs and little else.
#include <gtest/gtest.h>
#include <unistd.h>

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

measured_run run_measured(const std::string& input) {
  char report[] = "/tmp/qelvaris-peak-XXXXXX";
  const int fd = mkstemp(report);
  EXPECT_GE(fd, 0);
  close(fd);
  spawn_options options;
  options.command = {QELVARIS_PEAK_MEMORY_OF, report, executable()};
  measured_run measured{run_with_input(input, options), -1};
  std::ifstream(report) >> measured.peak_kib;
  std::remove(report);
  return measured;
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

}  // namespace
