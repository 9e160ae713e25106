// The kernels' arithmetic, sweep by sweep, against the scalar kernel's: what each sweep leaves
// in the array and takes out of it, not only the decimals at the end, and how far into the row
// shifts any sweep reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#if defined(__unix__)
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "case_name.h"
#include "compared_kernels.h"
#include "dispatch/cpu_features.h"
#include "dispatch/kernels.h"
#include "driver/array_plan.h"
#include "driver/wavefront_driver.h"
#include "proc_cpuinfo.h"
#include "sweep/integer_step.h"
#include "sweep/layout.h"
#include "testing/observed_sweeps.h"

namespace {

// Counts where a sweep's lanes end in the middle of a vector (101 to 103), and larger ones
// whose arrays cross several powers of two.
constexpr std::uint64_t counts[] = {100, 101, 102, 103, 1000, 4321, 27182};

std::vector<sweep_outcome> outcomes_of(const sweep_variant& sweep, std::uint64_t count) {
  std::vector<sweep_outcome> outcomes;
  wavefront_pi_decimals_observed(count, sweep,
                                 [&](const sweep_outcome& o) { outcomes.push_back(o); });
  return outcomes;
}

// The integer kernels of the kernel table but the scalar one, against which they are compared.
std::vector<kernel_row> integer_kernels_but_the_scalar_one() {
  std::vector<kernel_row> rows;
  for (const kernel_row& row : kernel_table) {
    if (row.step == kernel_step::integer && row.sweep != &scalar_sweep) {
      rows.push_back(row);
    }
  }
  return rows;
}

// The integer kernels' sweeps that this processor family builds, the scalar one included.
std::vector<const sweep_variant*> built_integer_sweeps() {
  std::vector<const sweep_variant*> sweeps;
  for (const kernel_row& row : kernel_table) {
    if (row.step == kernel_step::integer && row.sweep->run != nullptr) {
      sweeps.push_back(row.sweep);
    }
  }
  return sweeps;
}

// The AVX2 kernel divides with the very shifts and reciprocals of the scalar one at every
// index, row 0's own included: the same remainders, entry for entry, after every sweep.
TEST(KernelArithmetic, Avx2LeavesTheScalarKernelsRemaindersAfterEverySweep) {
  skip_unless_runs_here(*kernel_row_of("avx2"));
  if (IsSkipped() || HasFatalFailure()) {
    return;
  }
  for (const std::uint64_t count : counts) {
    const std::vector<sweep_outcome> want = outcomes_of(scalar_sweep, count);
    const std::vector<sweep_outcome> got = outcomes_of(avx2_sweep, count);
    ASSERT_EQ(got.size(), want.size()) << "count " << count;
    for (std::size_t s = 0; s < want.size(); ++s) {
      ASSERT_EQ(got[s].top, want[s].top);
      ASSERT_EQ(got[s].group_values, want[s].group_values) << "count " << count << ", sweep " << s;
      for (std::uint64_t i = 0; i <= want[s].top; ++i) {
        ASSERT_EQ(got[s].doubled_remainders[i], want[s].doubled_remainders[i])
            << "count " << count << ", sweep " << s << ", index " << i;
      }
    }
  }
}

// The driver cuts the array's top before every sweep to what driver/array_plan.h plans for the
// passes done, at the kernel's base: an array that is never cut gives the same decimals in
// twice the time, which no count shows.
TEST(KernelArithmetic, TheArraysTopBeforeEverySweepIsThePlannedOne) {
  for (const kernel_row& row : kernel_table) {
    const spigot_kernel* const kernel = find_spigot_kernel(row.name);
    if (kernel == nullptr || !kernel->runs_here()) {
      continue;  // a reference, or not built or not runnable here (the kernel's tests say which)
    }
    std::size_t sweeps_after_the_first = 0;
    for (const std::uint64_t count : counts) {
      const std::vector<sweep_outcome> sweeps = outcomes_of(*row.sweep, count);
      sweeps_after_the_first += sweeps.size() - 1;
      for (std::size_t s = 0; s < sweeps.size(); ++s) {
        const auto passes = static_cast<std::uint64_t>(s) *
                            static_cast<std::uint64_t>(sweeps[s].group_values.size());
        ASSERT_EQ(sweeps[s].top, top_after_passes(count, passes, row.groups))
            << row.name << " at count " << count << ", sweep " << s << ", after " << passes
            << " passes";
      }
    }
    EXPECT_GT(sweeps_after_the_first, 0u) << row.name << ": no cut was seen";
  }
}

// Arithmetic modulo the largest prime below 2^32, where every divisor 2i + 1 of the array has
// an inverse; residues below 2^32 multiply within 64 bits.
constexpr std::uint64_t prime = 4294967291;

std::uint64_t times(std::uint64_t a, std::uint64_t b) {
  return a % prime * (b % prime) % prime;
}

// The inverses of 1 .. n modulo the prime: inverse(k) = -(p div k) * inverse(p mod k).
std::vector<std::uint64_t> inverses_up_to(std::uint64_t n) {
  std::vector<std::uint64_t> inverse(n + 1, 1);
  for (std::uint64_t k = 2; k <= n; ++k) {
    inverse[k] = prime - times(prime / k, inverse[prime % k]);
  }
  return inverse;
}

// Twice the number the array stands for, 2a[0] + (1/3)(2a[1] + (2/5)(2a[2] + ...)), modulo the
// prime: equal numbers give equal residues, and a fault that changes the number shows here
// though the groups may not yet show it.
std::uint64_t doubled_value_modulo_prime(const sweep_outcome& o,
                                         const std::vector<std::uint64_t>& inverse) {
  std::uint64_t value = o.doubled_remainders[o.top];
  for (std::uint64_t i = o.top; i >= 1; --i) {
    value = (o.doubled_remainders[i - 1] + times(times(value, i), inverse[2 * i + 1])) % prime;
  }
  return value;
}

class IntegerKernel : public testing::TestWithParam<kernel_row> {
 protected:
  void SetUp() override { skip_unless_runs_here(GetParam()); }
};

// What holds for every integer kernel, the SSE2 one too, whose upper lane divides with the lower
// lane's shift and so may leave other lazy remainders (sweep/layout.h): after each sweep the groups
// are the scalar kernel's, every doubled remainder 2a[i] lies below 4(2i + 1), and the array
// stands for the same number.
TEST_P(IntegerKernel, EverySweepTakesTheSameGroupsAndLeavesTheSameNumber) {
  for (const std::uint64_t count : counts) {
    const std::vector<sweep_outcome> want = outcomes_of(scalar_sweep, count);
    const std::vector<sweep_outcome> got = outcomes_of(*GetParam().sweep, count);
    ASSERT_EQ(got.size(), want.size()) << "count " << count;
    const std::vector<std::uint64_t> inverse = inverses_up_to(2 * want[0].top + 1);
    for (std::size_t s = 0; s < want.size(); ++s) {
      SCOPED_TRACE(testing::Message() << "count " << count << ", sweep " << s);
      ASSERT_EQ(got[s].top, want[s].top);
      ASSERT_EQ(got[s].group_values, want[s].group_values);
      for (std::uint64_t i = 1; i <= got[s].top; ++i) {
        ASSERT_LT(got[s].doubled_remainders[i], 4 * (2 * i + 1)) << "index " << i;
      }
      EXPECT_EQ(doubled_value_modulo_prime(got[s], inverse),
                doubled_value_modulo_prime(want[s], inverse));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, IntegerKernel,
                         testing::ValuesIn(integer_kernels_but_the_scalar_one()), case_name());

// The array of shifts reaches the end that sweep_variant::row_shifts_end_of_reads states, for
// every count. That end is the sweep's own formula; the test below holds it to the real reads.
TEST(KernelArithmetic, TheRowShiftsArrayReachesTheStatedEndOfReadsAtEveryCount) {
  for (const sweep_variant* sweep : built_integer_sweeps()) {
    ASSERT_NE(sweep->row_shifts_end_of_reads, nullptr);
    for (std::uint64_t count = 100; count <= 100000; ++count) {
      const std::uint64_t first_top = top_after_passes(count, 0);
      const std::uint64_t size = row_shifts_size(first_top, *sweep);
      // The top only falls from one sweep to the next, so the first sweep reads the furthest.
      const std::uint64_t end = sweep->row_shifts_end_of_reads(first_top / wavefront_skew);
      ASSERT_LE(end, size) << "count " << count << ", " << sweep->lanes << " lanes";
    }
  }
}

#if defined(__unix__)

// `size` bytes of row shifts that end where an unreadable page begins: a read past them faults.
// A load past an array's end that an instruction such as vpmovzxbq folds in reads another
// allocation's bytes, which neither valgrind nor the address sanitizer sees; the page does.
class guarded_row_shifts {
 public:
  explicit guarded_row_shifts(std::uint64_t size) {
    const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    pages_ = (size + page - 1) / page * page + page;
    void* const map =
        mmap(nullptr, pages_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) {
      throw std::bad_alloc();
    }
    map_ = static_cast<std::uint8_t*>(map);
    mprotect(map_ + pages_ - page, page, PROT_NONE);
    bytes_ = map_ + pages_ - page - size;
    for (std::uint64_t r = 1; r < size; ++r) {
      bytes_[r] = static_cast<std::uint8_t>(doubled_shift(wavefront_skew * r));
    }
  }
  ~guarded_row_shifts() { munmap(map_, pages_); }
  guarded_row_shifts(const guarded_row_shifts&) = delete;
  guarded_row_shifts& operator=(const guarded_row_shifts&) = delete;
  const std::uint8_t* bytes() const { return bytes_; }

 private:
  std::uint8_t* map_ = nullptr;
  std::uint64_t pages_ = 0;
  std::uint8_t* bytes_ = nullptr;
};

// True where one sweep of `sweep` from row top_row, run in a child process on zero entries with
// `size` bytes of row shifts before an unreadable page, ends without a fault. Its entries are
// laid out as sweep/layout.h says, with more rows than a sweep from top_row can reach.
bool sweep_reads_row_shifts_within(const sweep_variant& sweep, std::uint64_t top_row,
                                   std::uint64_t size) {
  const pid_t child = fork();
  if (child == 0) {
    const auto lanes = static_cast<std::uint64_t>(sweep.lanes);
    const std::uint64_t stride = lanes + top_row + 2 * lanes + 2;
    std::vector<spigot_entry> entries(stride * wavefront_skew, spigot_entry{});
    const guarded_row_shifts row_shifts(size);
    sweep_job job{};
    job.entries = entries.data() + lanes;
    job.stride = stride;
    job.top_row = top_row;
    job.row_shifts = row_shifts.bytes();
    sweep.run(job);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Where each integer sweep's reads of row_shifts really end: the fewest bytes before an
// unreadable page with which it runs without a fault. That end must be at or below the stated
// one, which the test above holds the array to. The first sweeps of counts 100 to 107 and
// 99997 to 100000 start in rows of every residue modulo 4, the fill width of the widest reads,
// which with their distance from row 0 is all that decides where the first, highest fill lies.
TEST(KernelArithmetic, EverySweepsRealReadsOfRowShiftsEndByTheStatedEnd) {
  for (const sweep_variant* sweep : built_integer_sweeps()) {
    if (sweep == &avx2_sweep && !cpu_has_avx2()) {
      continue;  // cannot run here; Avx2LeavesTheScalarKernelsRemaindersAfterEverySweep says so
    }
    for (const std::uint64_t count :
         {100, 101, 102, 103, 104, 105, 106, 107, 99997, 99998, 99999, 100000}) {
      const std::uint64_t top_row = top_after_passes(count, 0) / wavefront_skew;
      const std::uint64_t stated_end = sweep->row_shifts_end_of_reads(top_row);
      ASSERT_TRUE(sweep_reads_row_shifts_within(*sweep, top_row, stated_end))
          << sweep->lanes << " lanes, count " << count << ": a read passes the stated end "
          << stated_end;
      // The real end lies within a fill's reads below the stated one: found there, it shows
      // that the page faults where a read passes it.
      const std::uint64_t lowest = stated_end - 2 * wavefront_skew;
      std::uint64_t real_end = stated_end;
      while (real_end > lowest && sweep_reads_row_shifts_within(*sweep, top_row, real_end - 1)) {
        --real_end;
      }
      EXPECT_GT(real_end, lowest) << sweep->lanes << " lanes, count " << count
                                  << ": no fault with even fewer bytes; is the page unreadable?";
    }
  }
}

#endif

}  // namespace
