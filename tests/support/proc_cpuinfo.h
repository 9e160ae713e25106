#pragma once

#include <optional>
#include <string_view>

// Whether the `flags` line of /proc/cpuinfo holds `flag` as a word of its own: Linux's account
// of what the processor offers and the kernel supports, read without any of the code under
// test. Empty where there is nothing to read: no /proc/cpuinfo (not Linux), or a processor that
// is not x86, whose features are listed under other names. A /proc/cpuinfo without a `flags`
// line on x86 fails the calling test, since the answer could not be trusted either way.
std::optional<bool> cpuinfo_lists_flag(std::string_view flag);

struct kernel_row;

// From a fixture's SetUp, where GTEST_SKIP and FAIL end the test: skips it where the kernel of
// `row` (compared_kernels.h) is not built for this processor family or cannot run on this
// processor, and fails it where the row's /proc/cpuinfo flag says that the processor can.
void skip_unless_runs_here(const kernel_row& row);
