#include "proc_cpuinfo.h"

#include "compared_kernels.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

std::optional<bool> cpuinfo_lists_flag(std::string_view flag) {
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
  std::ifstream cpuinfo("/proc/cpuinfo");
  if (!cpuinfo) {
    return std::nullopt;
  }
  // "flags\t\t: fpu vme de ...", once per logical processor; the first one is read. The key is
  // compared whole, since newer kernels also write a "vmx flags" line.
  std::string line;
  while (std::getline(cpuinfo, line)) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) {
      continue;
    }
    std::string key = line.substr(0, colon);
    key.erase(key.find_last_not_of(" \t") + 1);
    if (key != "flags") {
      continue;
    }
    std::istringstream words(line.substr(colon + 1));
    std::string word;
    while (words >> word) {
      if (word == flag) {
        return true;
      }
    }
    return false;
  }
  ADD_FAILURE() << "/proc/cpuinfo has no flags line";
  return std::nullopt;
#else
  static_cast<void>(flag);
  return std::nullopt;
#endif
}

void skip_unless_runs_here(const kernel_row& row) {
  if (row.step == kernel_step::reference) {
    return;  // runs on every processor
  }
  const spigot_kernel* const kernel = find_spigot_kernel(row.name);
  if (kernel != nullptr && kernel->runs_here()) {
    return;
  }
  if (row.cpuinfo_flag != nullptr && cpuinfo_lists_flag(row.cpuinfo_flag).value_or(false)) {
    FAIL() << row.name << " does not run here, but /proc/cpuinfo lists " << row.cpuinfo_flag;
  }
  GTEST_SKIP() << row.name << " is not built for this processor or cannot run on it";
}
