#!/usr/bin/env bash
# The whole native suite, the kernels' exactness slices with it, built with AddressSanitizer and
# UndefinedBehaviorSanitizer (the sanitize preset, in build-sanitize/), where any finding fails
# its test. memcheck.runs skips there, since valgrind cannot run a sanitized program: valgrind
# runs in the native and compilers stages. The preset's steps one by one, so that builds and
# tests take this run's jobs rather than the preset's.
source "$(dirname "$0")/../lib.sh"

cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs" --no-tests=error
