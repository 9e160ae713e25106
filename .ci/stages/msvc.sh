#!/usr/bin/env bash
# The MSVC branch of pi/dispatch/cpu_features.cpp, its two wrappers of CPUID and XGETBV, which no build
# here compiles: clang compiles the file as MSVC would see it (an MSVC target, __clang__
# undefined, so the file takes the MSVC branch), with clang's own <intrin.h>, which declares
# __cpuidex and _xgetbv as MSVC's does, and a <cstdint> of three lines in place of MSVC's
# library. The rest of the file is the code that the other builds compile and test.
source "$(dirname "$0")/../lib.sh"

msvc_view=$(mktemp -d)
trap 'rm -rf "$msvc_view"' EXIT
printf '#pragma once\n#include <stdint.h>\nnamespace std { using ::uint32_t; using ::uint64_t; }\n' \
  >"$msvc_view/cstdint"
msvc_like=(clang++ --target=x86_64-pc-windows-msvc -fms-compatibility -ffreestanding -nostdinc++
  -isystem "$msvc_view" -I pi -U__clang__ -std=c++20)
"${msvc_like[@]}" -fms-extensions -Wall -Wextra -Wpedantic -Werror \
  -c pi/dispatch/cpu_features.cpp -o "$msvc_view/cpu_features.obj"
grep -q '__cpuidex' <("${msvc_like[@]}" -E pi/dispatch/cpu_features.cpp) ||
  fail "pi/dispatch/cpu_features.cpp did not take its MSVC branch"
echo "pi/dispatch/cpu_features.cpp: the MSVC branch compiles"
