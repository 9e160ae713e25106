#!/usr/bin/env bash
# The compilers at both ends of what is supported (extra_compilers): with each, everything built
# with warnings as errors, the benchmark too, and the native suite run but for the tests labelled
# exactness, each kernel checked at its slices of thousands of counts. The native and sanitize
# stages run those; a compiler's fault in a kernel shows here too, where every kernel that runs
# here is compared with the scalar one on a short spread of counts
# (Kernels.AllAgreeWithTheScalarKernelOnASpreadOfCounts, labelled unit) and the process tests
# check the program's output. No other system's program is set up in these builds (no .exe, no
# ARM64 program, no emulated processor).
source "$(dirname "$0")/../lib.sh"

for compiler in "${extra_compilers[@]}"; do
  compiler_started=$SECONDS
  compiler_build=build-$compiler
  cmake -S . -B "$compiler_build" -DCMAKE_CXX_COMPILER="$compiler" \
    -DQELVARIS_WARNINGS_AS_ERRORS=ON -DQELVARIS_BUILD_BENCHMARKS=ON >/dev/null
  cmake --build "$compiler_build" -j "$jobs"
  every_test_labelled "$compiler_build"
  # The whole log on a failure; otherwise only its count of tests and its time, as the native
  # stage shows the whole suite.
  if ! ctest --test-dir "$compiler_build" -LE '^exactness$' --output-on-failure --no-tests=error \
    -j "$jobs" >"$compiler_build/ctest.log" 2>&1; then
    cat "$compiler_build/ctest.log"
    fail "$compiler: the native suite fails"
  fi
  grep -E 'tests passed|Total Test time' "$compiler_build/ctest.log"
  echo "$compiler: built and tested in $((SECONDS - compiler_started)) s"
done

# Unoptimised, a compiler keeps out of line the small templates that it otherwise inlines:
# the objects compiled for AVX2 and AVX-512 must define no more symbols then, either. Only
# the libraries that hold them, the program's and the tests' hooks', are built for that check.
cmake -S . -B build-debug -DCMAKE_BUILD_TYPE=Debug -DQELVARIS_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build build-debug -j "$jobs" --target qelvaris_pi qelvaris_pi_testing
ctest --test-dir build-debug -R '^instruction_set_symbols$' --output-on-failure --no-tests=error
