// Checks pi_decimals, or one kernel of it, against the reference decimals for every count in a
// range, one worker process per slice of counts, as many at a time as there are cores. Not part
// of the test suite: over all counts from 100 to 100000 it is hours of work.
//
//   check_counts [FROM TO [JOBS [KERNEL]]]
//     defaults: 100 100000, one job per core, the kernel pi_decimals chooses here; KERNEL is a
//     name of dispatch/kernels.h ("scalar", "sse2", "avx2", "avx512", "neon"). Built as
//     check_emulated_avx512_counts (tests/CMakeLists.txt), it checks the AVX-512 kernel compiled
//     for AVX2 and FMA with SIMDe, "avx512_emulated", unless told another
//   check_counts --sample N SEED [JOBS [KERNEL]]
//     N counts drawn from 100 to 100000 with SEED, each a slice of its own. The draw is
//     std::mt19937_64's, whose numbers the standard fixes, so a seed names the same counts on
//     every machine and a failure can be repeated.
//
// Prints one line per finished slice and, for a slice with a wrong count, the first such
// count with the first wrong decimal. Exit status 0 only if every count checked is exact.
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "dispatch/kernels.h"
#include "forked_child.h"
#include "reference_decimals.h"
#include "sampled_counts.h"

#if defined(QELVARIS_EMULATED_AVX512)
#include "dispatch/cpu_features.h"
#include "driver/wavefront_driver.h"
#include "emulated_avx512.h"
#endif

namespace {

constexpr std::uint64_t lowest_count = 100;
constexpr std::uint64_t highest_count = 100000;

// Slices per job: enough that the jobs finish together and that progress shows, few enough
// that starting a process costs nothing.
constexpr std::uint64_t slices_per_job = 8;

struct slice {
  std::uint64_t from;
  std::uint64_t to;  // inclusive
};

using seconds = std::chrono::duration<double>;
using clock_type = std::chrono::steady_clock;

// The work of a count grows with its square, so the slices split the integral of n^2 (n^3)
// evenly rather than the counts: the slices at the top are much narrower than at the bottom.
std::vector<slice> slices_of_equal_work(std::uint64_t from, std::uint64_t to,
                                        std::uint64_t wanted) {
  const double low = std::pow(static_cast<double>(from), 3);
  const double high = std::pow(static_cast<double>(to + 1), 3);
  std::vector<slice> slices;
  std::uint64_t start = from;
  for (std::uint64_t k = 1; k <= wanted && start <= to; ++k) {
    const double cube = low + (high - low) * static_cast<double>(k) / static_cast<double>(wanted);
    std::uint64_t end = k == wanted ? to + 1 : static_cast<std::uint64_t>(std::cbrt(cube));
    end = std::clamp(end, start + 1, to + 1);
    slices.push_back({start, end - 1});
    start = end;
  }
  return slices;
}

// The counts of sampled_counts (tests/support/sampled_counts.h), each its own slice.
std::vector<slice> sampled_slices(std::uint64_t wanted, std::uint64_t seed) {
  std::vector<slice> slices;
  for (const std::uint64_t count : sampled_counts(wanted, seed)) {
    slices.push_back({count, count});
  }
  return slices;
}

// The 1-based position of the first decimal where `got` and the reference disagree.
std::size_t first_wrong_decimal(const std::string& got, const std::string& want) {
  std::size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) {
    ++i;
  }
  return i + 1;
}

// Runs in the worker process. Stops at the first wrong count, since all it must tell is where.
int check_slice(const spigot_kernel& kernel, const slice& s) {
  const std::string& reference = reference_decimals();
  for (std::uint64_t count = s.from; count <= s.to; ++count) {
    const std::string got = kernel.decimals_of(count);
    if (got.size() != count || reference.compare(0, count, got) != 0) {
      const std::string want = reference.substr(0, count);
      const std::size_t at = first_wrong_decimal(got, want);
      std::printf("MISMATCH count %llu: %zu decimals returned, decimal %zu is '%c', pi has '%c'\n",
                  static_cast<unsigned long long>(count), got.size(), at,
                  at <= got.size() ? got[at - 1] : '?', want[at - 1]);
      std::fflush(stdout);
      return 1;
    }
  }
  return 0;
}

struct running_slice {
  slice counts;
  clock_type::time_point started;
};

// Runs every slice with at most `jobs` workers at once; returns how many slices failed.
std::size_t run_slices(const spigot_kernel& kernel, const std::vector<slice>& slices,
                       unsigned jobs) {
  std::map<pid_t, running_slice> running;
  std::size_t next = 0;
  std::size_t failed = 0;
  while (next < slices.size() || !running.empty()) {
    while (running.size() < jobs && next < slices.size()) {
      const slice& counts = slices[next];
      const pid_t worker = fork_child([&] { return check_slice(kernel, counts); });
      running[worker] = {counts, clock_type::now()};
      ++next;
    }
    int status = 0;
    const pid_t done = wait(&status);
    const auto it = running.find(done);
    if (it == running.end()) {
      continue;
    }
    const bool exact = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    failed += exact ? 0 : 1;
    std::printf("%s %llu..%llu (%.1f s)\n", exact ? "exact" : "FAILED",
                static_cast<unsigned long long>(it->second.counts.from),
                static_cast<unsigned long long>(it->second.counts.to),
                seconds(clock_type::now() - it->second.started).count());
    std::fflush(stdout);
    running.erase(it);
  }
  return failed;
}

#if defined(QELVARIS_EMULATED_AVX512)

std::string emulated_avx512_decimals(std::uint64_t count) {
  return wavefront_pi_decimals(count, avx512_emulated_sweep);
}

// Its objects are compiled for AVX2 and FMA.
bool emulated_avx512_runs_here() {
  return cpu_has_avx2() && cpu_has_fma();
}

constexpr spigot_kernel emulated_avx512{"avx512_emulated", emulated_avx512_decimals,
                                        emulated_avx512_runs_here};

const spigot_kernel* kernel_named(const char* name) {
  return std::string(name) == emulated_avx512.name ? &emulated_avx512 : find_spigot_kernel(name);
}

const spigot_kernel& default_kernel() {
  return emulated_avx512;
}

#else

const spigot_kernel* kernel_named(const char* name) {
  return find_spigot_kernel(name);
}

const spigot_kernel& default_kernel() {
  return chosen_spigot_kernel();
}

#endif

bool parse_count(const char* text, std::uint64_t& value) {
  char* end = nullptr;
  value = std::strtoull(text, &end, 10);
  return end != text && *end == '\0';
}

int usage() {
  std::fprintf(stderr,
               "usage: check_counts [FROM TO [JOBS [KERNEL]]]  with %llu <= FROM <= TO <= %llu\n"
               "       check_counts --sample N SEED [JOBS [KERNEL]]  with 1 <= N <= 10000\n",
               static_cast<unsigned long long>(lowest_count),
               static_cast<unsigned long long>(highest_count));
  return 2;
}

// The slices that the arguments name, and a line that says which counts they are; false for
// arguments that name none.
bool counts_to_check(int argc, char** argv, std::vector<slice>& slices, std::string& which,
                     std::uint64_t jobs) {
  char line[160];
  if (argc >= 2 && std::string(argv[1]) == "--sample") {
    std::uint64_t wanted = 0;
    std::uint64_t seed = 0;
    if (argc < 4 || !parse_count(argv[2], wanted) || wanted == 0 || wanted > 10000 ||
        !parse_count(argv[3], seed)) {
      return false;
    }
    slices = sampled_slices(wanted, seed);
    std::snprintf(line, sizeof line,
                  "%llu counts drawn with seed %llu:", static_cast<unsigned long long>(wanted),
                  static_cast<unsigned long long>(seed));
    which = line;
    for (const slice& s : slices) {
      std::snprintf(line, sizeof line, " %llu", static_cast<unsigned long long>(s.from));
      which += line;
    }
    return true;
  }
  std::uint64_t from = lowest_count;
  std::uint64_t to = highest_count;
  if (argc >= 3 && (!parse_count(argv[1], from) || !parse_count(argv[2], to))) {
    return false;
  }
  if (from < lowest_count || from > to || to > highest_count) {
    return false;
  }
  slices = slices_of_equal_work(from, to, jobs * slices_per_job);
  std::snprintf(line, sizeof line, "counts %llu..%llu", static_cast<unsigned long long>(from),
                static_cast<unsigned long long>(to));
  which = line;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // The counts take the first two arguments, or three with --sample; JOBS and KERNEL follow.
  const int first_optional = argc >= 2 && std::string(argv[1]) == "--sample" ? 4 : 3;
  if (argc == 2 || argc > first_optional + 2) {
    return usage();
  }
  std::uint64_t jobs = std::max(1u, std::thread::hardware_concurrency());
  if (argc > first_optional &&
      (!parse_count(argv[first_optional], jobs) || jobs == 0 || jobs > 1024)) {
    return usage();
  }
  const spigot_kernel* kernel =
      argc > first_optional + 1 ? kernel_named(argv[first_optional + 1]) : &default_kernel();
  if (kernel == nullptr) {
    std::fprintf(stderr, "check_counts: no kernel \"%s\" here; built:", argv[first_optional + 1]);
    for (const spigot_kernel& k : built_spigot_kernels()) {
      std::fprintf(stderr, " %s", k.name);
    }
    std::fprintf(stderr, "\n");
    return 2;
  }
  if (!kernel->runs_here()) {
    std::fprintf(stderr, "check_counts: this processor cannot run the kernel %s\n", kernel->name);
    return 2;
  }
  std::vector<slice> slices;
  std::string which;
  if (!counts_to_check(argc, argv, slices, which, jobs)) {
    return usage();
  }
  reference_decimals();  // loaded once here, and fails before any worker starts if damaged

  std::printf("checking the %s kernel for %s; %zu slices, %llu at a time\n", kernel->name,
              which.c_str(), slices.size(), static_cast<unsigned long long>(jobs));
  const auto started = clock_type::now();
  const std::size_t failed = run_slices(*kernel, slices, static_cast<unsigned>(jobs));
  std::printf("%s: %s; %zu of %zu slices wrong, %.1f s\n", failed == 0 ? "ALL EXACT" : "NOT EXACT",
              which.c_str(), failed, slices.size(), seconds(clock_type::now() - started).count());
  return failed == 0 ? 0 : 1;
}
