// Peak resident memory of a whole run with each kernel: for every count, a child process runs
// the dialogue on the answers "1" and the count, with its output thrown away, and the parent
// reads the child's peak from getrusage. The first count (100 by default) shows what a run
// costs before the computation does; docs/measurements.md's memory tables come from this tool.
//
//   peak_memory [COUNT...]     defaults: 100 10000 100000
//
// The textbook spigot is quadratic with a slow constant: at 100000 it takes far longer than the
// others (docs/measurements.md).
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "answers.h"
#include "compared_kernels.h"
#include "dialogue.h"
#include "forked_child.h"

namespace {

// Runs in the child: the whole dialogue, as the program runs it, on a fixed pair of answers.
int run_once(decimals_source decimals_of, std::uint64_t count) {
  std::istringstream in("1 " + std::to_string(count));
  std::ostringstream out;
  std::ostringstream err;
  return run_dialogue(in, out, err, decimals_of);
}

// The child's peak resident memory in KiB, or -1 if it did not end normally.
long peak_kib_of_run(decimals_source decimals_of, std::uint64_t count) {
  const pid_t pid = fork_child([&] { return run_once(decimals_of, count); });
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return -1;
  }
  return usage.ru_maxrss;  // KiB on Linux
}

bool parse_count(const char* text, std::uint64_t& value) {
  char* end = nullptr;
  value = std::strtoull(text, &end, 10);
  return end != text && *end == '\0' && value >= min_count && value <= max_count;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::uint64_t> counts;
  for (int i = 1; i < argc; ++i) {
    std::uint64_t count = 0;
    if (!parse_count(argv[i], count)) {
      std::fprintf(stderr, "usage: peak_memory [COUNT...]  (counts from %llu to %llu)\n",
                   static_cast<unsigned long long>(min_count),
                   static_cast<unsigned long long>(max_count));
      return 2;
    }
    counts.push_back(count);
  }
  if (counts.empty()) {
    counts = {100, 10000, 100000};
  }
  std::vector<spigot_kernel> kernels;
  for (const spigot_kernel& k : compared_kernels()) {
    if (k.runs_here()) {
      kernels.push_back(k);
    }
  }

  std::printf("peak resident memory of a whole run, KiB\n%-12s", "count");
  for (const spigot_kernel& k : kernels) {
    std::printf(" %12s", k.name);
  }
  std::printf("\n");
  for (const std::uint64_t count : counts) {
    std::printf("%-12llu", static_cast<unsigned long long>(count));
    for (const spigot_kernel& k : kernels) {
      std::printf(" %12ld", peak_kib_of_run(k.decimals_of, count));
      std::fflush(stdout);
    }
    std::printf("\n");
  }
  return 0;
}
