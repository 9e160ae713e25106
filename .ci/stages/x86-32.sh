#!/usr/bin/env bash
# 32-bit x86: the program and check_counts built for i686 Linux (cmake/i686-linux-gnu.cmake;
# Debian: g++-12-multilib) in build-i686/, where no vector kernel is built and the scalar
# kernel computes every decimal (pi/dispatch/processor_family.h). Checks that both are 32-bit x86
# programs and that the scalar kernel is the only one built, runs the program, and checks the
# lowest counts and the highest exactly.
source "$(dirname "$0")/../lib.sh"

cmake -S . -B build-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux-gnu.cmake -DBUILD_TESTING=OFF \
  -DQELVARIS_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build build-i686 -j "$jobs" --target qelvaris check_counts
expect_machine "Intel 80386" build-i686/qelvaris build-i686/tools/check_counts

# Asked for a kernel that is not built, check_counts names those that are.
built=$(build-i686/tools/check_counts 100 100 1 none 2>&1 || true)
[[ $built == *"built: scalar" ]] || shown "$built" "not the scalar kernel alone"

run=$(printf '1953/09/21\n' | build-i686/qelvaris)
grep -q '第 417 位' <<<"$run" || shown "$run" "the 32-bit program went wrong"

build-i686/tools/check_counts 100 1000 "$jobs"
build-i686/tools/check_counts 99997 100000 "$jobs"
