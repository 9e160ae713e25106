#!/usr/bin/env bash
# The emulated tests, in build-ci/ and not in build/: the settings that point a build at the
# .exe, the ARM64 program and qemu-x86_64 stay in a build folder's cache, and in build/ they
# would make the README's test command run these tests too. Here warnings are errors, and only
# what these tests run is built (the target emulated_test_programs); they are the tests
# labelled emulated: wine.*, arm64.*, and nehalem.*, sandybridge.*, noxsave.*, haswell.*, this
# build's program under qemu-x86_64 as older processors, and simde.*, the AVX-512 kernel's
# source compiled for AVX2 and FMA with SIMDe: like the NEON kernel's counts of the arm64
# stage, every count to 2000, the two highest and a random sample whose seed is printed, and
# on a processor with AVX-512 its sweeps against the native kernel's.
source "$(dirname "$0")/../lib.sh"

build_windows
build_arm64
cmake -S . -B build-ci -DQELVARIS_WARNINGS_AS_ERRORS=ON \
  -DQELVARIS_WINDOWS_EXE="$PWD/build-windows/qelvaris.exe" \
  -DQELVARIS_ARM64_EXE="$PWD/build-arm64/qelvaris" -DQELVARIS_TEST_OLD_X86=ON \
  -DQELVARIS_TEST_AVX512_EMULATION=ON >/dev/null
cmake --build build-ci -j "$jobs" --target emulated_test_programs
# Each label has its tests: a program left out of emulated_test_programs would leave its
# tests unlisted (NAME_NOT_BUILT, without labels), and -L emulated would pass over them.
# The listing is read whole first: grep -q would stop at its first match, and ctest, still
# writing, would end with SIGPIPE, a failed pipeline under pipefail.
for label in wine arm64 nehalem sandybridge noxsave haswell simde; do
  listed=$(ctest --test-dir build-ci -N -L "^$label\$")
  grep -q '^ *Test *#' <<<"$listed" || fail "build-ci has no test labelled $label"
done
every_test_labelled build-ci
# The seed of simde.Counts/SampledCount.*, which each of them prints with its count.
QELVARIS_SAMPLE_SEED=${QELVARIS_SAMPLE_SEED:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}
export QELVARIS_SAMPLE_SEED
echo "emulated AVX-512 kernel: random sample of counts, seed $QELVARIS_SAMPLE_SEED" \
  "(QELVARIS_SAMPLE_SEED=$QELVARIS_SAMPLE_SEED repeats it)"
ctest --test-dir build-ci -L emulated --output-on-failure --no-tests=error -j "$jobs"
