#!/usr/bin/env bash
# A machine with a compiler and CMake only, as far as this project can tell: in build-bare/,
# where GoogleTest is not looked for, the README's run command builds and runs the program, and
# its test command fails and names GoogleTest.
source "$(dirname "$0")/../lib.sh"

check_readme_commands
cmake -S . -B build-bare -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >/dev/null
in_build_bare() { sed 's# build\b# build-bare#g; s#\./build/#./build-bare/#g' <<<"$1"; }
bare_run=$(printf '1953/09/21\n' | eval "$(in_build_bare "$readme_run_command")" 2>&1)
grep -q '第 417 位' <<<"$bare_run" || shown "$bare_run" "without GoogleTest the run command fails"
if bare_test=$(eval "$(in_build_bare "$readme_test_command")" 2>&1); then
  shown "$bare_test" "without GoogleTest the test command passes"
fi
grep -q 'GoogleTest' <<<"$bare_test" || shown "$bare_test" "the failing test command does not name GoogleTest"
echo "without GoogleTest: the program runs, the test command fails and names GoogleTest"
