#!/usr/bin/env bash
# Builds the project and checks pi_decimals against the reference decimals for every count
# from FROM to TO (default 100 to 100000) with JOBS worker processes (default: all cores), with
# the kernel named KERNEL (default: the one pi_decimals chooses here); or N counts drawn with
# the seed SEED (the same counts on every machine).
#   tools/check-all-counts.sh [FROM TO [JOBS [KERNEL]]]
#   tools/check-all-counts.sh --sample N SEED [JOBS [KERNEL]]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build >/dev/null
cmake --build build -j 4 --target check_counts >/dev/null
exec ./build/tools/check_counts "$@"
