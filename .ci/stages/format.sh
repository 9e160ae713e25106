#!/usr/bin/env bash
# Every C++ source and header that git tracks is exactly as clang-format (version 14, the one
# .clang-format is written for) would leave it. The files are asked of git, not listed here, so
# that a file added or moved is checked without a change to this script.
source "$(dirname "$0")/../lib.sh"

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
((${#sources[@]})) || fail "git lists no C++ source: is this a clone?"
clang-format --version
clang-format --dry-run -Werror "${sources[@]}" ||
  fail "the files above are not as clang-format leaves them: clang-format -i FILE..."
echo "${#sources[@]} C++ files as clang-format leaves them"
