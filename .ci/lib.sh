# What the stages of .ci/run share, sourced by .ci/run and by each .ci/stages/STAGE.sh: strict
# mode, the source tree as the working folder, the number of jobs, the installs, the README's
# commands, the checks that several stages make and the builds that several stages need.
# shellcheck shell=bash
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# One job per core for builds and tests, unless QELVARIS_CI_JOBS says how many.
jobs=${QELVARIS_CI_JOBS:-$(nproc)}

# The oldest GCC and Clang that Debian 12 offers and its newest Clang; each builds the native
# suite in the compilers stage.
extra_compilers=(g++-11 clang++-13 clang++-22)

# compiler_packages: the packages of extra_compilers. Clang's package drops the ++ from the
# compiler's name: clang++-13 is in clang-13.
compiler_packages() {
  local compiler
  for compiler in "${extra_compilers[@]}"; do echo "${compiler/clang++/clang}"; done
}

# The Debian packages each stage uses, a line a stage, each line whole so that a stage run alone
# on a fresh machine has what it needs. .ci/run installs a stage's missing packages just before
# it runs the stage, so that the format stage starts in seconds and a whole run, which runs
# every stage, installs every package. A package new to a stage is one word on its line.
#   cmake make g++: every stage that builds with CMake; git: the format stage's file list;
#   libgtest-dev: the tests; libbenchmark-dev: the benchmark, built (not run) by the stages that
#   configure build/ as configure_native_build does, and by the compilers; python3: the check of
#   the marks' table (a test) and the icon's script; valgrind: memcheck.runs; icoutils: wrestool
#   and icotool, which read the .exe's resources; tmux: the terminal in which the Windows
#   console tests watch what qelvaris.exe shows under Wine; qemu-user: qemu-aarch64 and
#   qemu-x86_64 (qemu-user-static would add -static to the names); g++-12-multilib: 32-bit x86,
#   since g++-multilib conflicts with the ARM64 cross compiler; clang-format: Debian 12's is
#   version 14, the version .clang-format is written for; libsimde-dev: SIMDe's headers, with
#   which the emulated stage builds the AVX-512 kernel for AVX2 and FMA.
declare -A stage_packages=(
  [format]="git clang-format"
  [windows]="cmake make g++ g++-mingw-w64-x86-64 python3 icoutils"
  [msvc]="clang"
  [arm64]="cmake make g++ g++-aarch64-linux-gnu qemu-user"
  # With g++-aarch64-linux-gnu asked for in the same apt-get: g++-12-multilib alone brings in
  # gcc-multilib, which conflicts with the ARM64 cross compiler and has apt remove it.
  [x86-32]="cmake make g++ g++-12-multilib g++-aarch64-linux-gnu"
  [emulated]="cmake make g++ libgtest-dev python3 g++-mingw-w64-x86-64 g++-aarch64-linux-gnu wine wine64 tmux qemu-user libsimde-dev"
  [native]="cmake make g++ libgtest-dev libbenchmark-dev python3 valgrind"
  [bare]="cmake make g++"
  [compilers]="cmake make g++ libgtest-dev libbenchmark-dev python3 valgrind $(compiler_packages)"
  [packages]="cmake make g++ libgtest-dev libbenchmark-dev g++-mingw-w64-x86-64"
  [sanitize]="cmake make g++ libgtest-dev python3"
  [fuzz]="cmake make clang"
)

# What shows that a package is there: a command (any that the package brings, whatever else
# brought it: a cmake or python3 of another origin does as well) or a file, all of them where
# several are named. A package not named here is asked of dpkg.
declare -A package_marks=(
  [cmake]=cmake [make]=make [g++]=g++ [git]=git [python3]=python3 [valgrind]=valgrind
  [tmux]=tmux [wine]=wine [clang]=clang++ [clang-format]=clang-format
  [g++-mingw-w64-x86-64]=x86_64-w64-mingw32-g++ [g++-aarch64-linux-gnu]=aarch64-linux-gnu-g++
  [qemu-user]="qemu-aarch64 qemu-x86_64" [icoutils]="wrestool icotool"
  [libgtest-dev]=/usr/include/gtest/gtest.h [libbenchmark-dev]=/usr/include/benchmark/benchmark.h
  [g++-12-multilib]=/usr/lib/gcc/x86_64-linux-gnu/12/32/libstdc++.so
  [libsimde-dev]=/usr/include/simde/x86/avx512.h
)

# package_present PACKAGE: whether PACKAGE's marks are there, or dpkg has it installed.
package_present() {
  local mark
  if [[ -z ${package_marks[$1]:-} ]]; then
    [[ $(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null) == installed ]]
    return
  fi
  for mark in ${package_marks[$1]}; do
    if [[ $mark == /* ]]; then
      [[ -e $mark ]] || return 1
    else
      command -v "$mark" >/dev/null || return 1
    fi
  done
}

# packages_of_stages STAGE...: the packages those stages use, each once, in the order named.
packages_of_stages() {
  local stage package
  local -A named=()
  for stage in "$@"; do
    for package in ${stage_packages[$stage]:-}; do
      [[ -n ${named[$package]:-} ]] || { named[$package]=1; echo "$package"; }
    done
  done
}

# install_packages STAGE...: installs those stages' packages where they are missing (the one
# place that installs anything), asking apt for its lists once a run.
apt_lists_updated=
install_packages() {
  local need=() package
  for package in $(packages_of_stages "$@"); do
    package_present "$package" || need+=("$package")
  done
  if ((${#need[@]})); then
    echo "installing: ${need[*]}"
    apt_install "${need[@]}"
  fi
  if [[ " $* " == *" fuzz "* ]]; then install_fuzzer_runtime; fi
}

apt_install() {
  if [[ -z $apt_lists_updated ]]; then apt-get update -qq; apt_lists_updated=1; fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$@"
}

# libFuzzer and the sanitizer runtimes for the fuzz stage come in a package of their own,
# named for clang's version, so clang is asked once it is there.
install_fuzzer_runtime() {
  local probe='extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }'
  if ! clang++ -x c++ -fsanitize=fuzzer,address,undefined - -o /dev/null <<<"$probe" 2>/dev/null; then
    local clang_major
    clang_major=$(clang++ -dumpversion | cut -d. -f1)
    echo "installing: libclang-rt-${clang_major}-dev"
    apt_install "libclang-rt-${clang_major}-dev"
  fi
}

check_reference_data() {
  echo "5ebe8007d764bce33aba7a85a0da0924e96663fbb2e0fd089b9e8cd3be482bc2  tests/data/pi-100000.txt" |
    sha256sum --check --quiet
}

# The README's two commands, exactly as they stand there. They are run through eval, whose
# status set -e sees: a failure in the middle of an && list on its own would not stop the
# script.
# shellcheck disable=SC2034  # used by the stages that source this file
readme_run_command='cmake -S . -B build && cmake --build build -j 4 --target qelvaris && ./build/qelvaris'
# shellcheck disable=SC2034
readme_test_command='cmake -S . -B build && cmake --build build -j 4 && ctest --test-dir build --output-on-failure --no-tests=error -j 4'
check_readme_commands() {
  local command
  for command in "$readme_run_command" "$readme_test_command"; do
    grep -qxF "$command" README.md || fail "README.md no longer holds: $command"
  done
}

# fail MESSAGE: MESSAGE on standard error; stops the script.
fail() { echo "$1" >&2; exit 1; }

# shown OUTPUT MESSAGE: OUTPUT, then MESSAGE, on standard error; stops the script.
shown() { printf '%s\n%s\n' "$1" "$2" >&2; exit 1; }

# expect_machine MACHINE PROGRAM...: each PROGRAM is an ELF program for MACHINE, as readelf
# names it (AArch64, Intel 80386, ...).
expect_machine() {
  local expected=$1 program machine
  shift
  for program in "$@"; do
    machine=$(readelf -h "$program" | sed -n 's/^ *Machine: *//p')
    echo "$program: $machine"
    [[ $machine == "$expected" ]] || fail "$program is not a program for $expected"
  done
}

# every_test_labelled BUILD_DIR: every test in BUILD_DIR has one of the labels unit, exactness,
# process and emulated (see tests/CMakeLists.txt), without which ctest -L unit, -L exactness,
# -L process and -L emulated would all pass over it. The suites not built there
# (NAME_NOT_BUILT) are left out.
every_test_labelled() {
  local listed unlabelled
  listed=$(ctest --test-dir "$1" -N -LE '^(unit|exactness|process|emulated)$')
  unlabelled=$(sed -n 's/^ *Test *#[0-9]*: //p' <<<"$listed" | grep -v '_NOT_BUILT$' || true)
  [[ -z $unlabelled ]] || shown "$unlabelled" \
    "these tests in $1 have none of the labels unit, exactness, process, emulated"
}

# build_windows [BUILD_DIR]: one self-contained qelvaris.exe, cross-built with MinGW-w64, in
# BUILD_DIR (build-windows unless told). GoogleTest is a host library, so the tests stay in a
# native build (build-ci), which drives the .exe through Wine.
build_windows() {
  local folder=${1:-build-windows}
  cmake -S . -B "$folder" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DBUILD_TESTING=OFF \
    -DQELVARIS_WARNINGS_AS_ERRORS=ON >/dev/null
  cmake --build "$folder" -j "$jobs"
}

# ARM64: the program and check_counts built for 64-bit ARM Linux in build-arm64/, where the NEON
# kernel computes every decimal.
build_arm64() {
  cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
    -DBUILD_TESTING=OFF -DQELVARIS_WARNINGS_AS_ERRORS=ON >/dev/null
  cmake --build build-arm64 -j "$jobs"
}

# The native configuration in build/, where the README's commands build: the settings of the
# emulated tests cleared from its cache (a checkout where they were set before runs none of
# those tests here), warnings as errors, and the benchmark built (not run) so that it keeps
# compiling.
configure_native_build() {
  cmake -S . -B build -U QELVARIS_WINDOWS_EXE -U QELVARIS_ARM64_EXE -U QELVARIS_TEST_OLD_X86 \
    -U QELVARIS_TEST_AVX512_EMULATION -DQELVARIS_WARNINGS_AS_ERRORS=ON \
    -DQELVARIS_BUILD_BENCHMARKS=ON
}
