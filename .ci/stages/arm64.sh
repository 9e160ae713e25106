#!/usr/bin/env bash
# ARM64: the program and check_counts cross-built (build_arm64), both AArch64 programs, and
# under qemu-user the NEON kernel's reciprocals and its decimals at a slice of counts. The
# emulated stage runs the executable tests against the program, as arm64.*.
source "$(dirname "$0")/../lib.sh"

build_arm64
expect_machine AArch64 build-arm64/qelvaris build-arm64/tools/check_counts \
  build-arm64/tools/check_neon_reciprocals
arm64_run=(qemu-aarch64 -L /usr/aarch64-linux-gnu)
# The NEON kernel's reciprocals, computed without a division, are 1.0 / D at every divisor.
"${arm64_run[@]}" build-arm64/tools/check_neon_reciprocals

# qemu-user emulates NEON's floating-point operations in software, many times slower than the
# portable kernel's integer ones: count 100000 alone takes minutes of a core. So check_counts
# gets a slice of counts: the lowest, one after another; the highest, where the arrays are
# longest and the numbers largest; and a random sample, different in every run, whose seed is
# printed so that QELVARIS_SAMPLE_SEED=SEED bash .ci/run arm64 draws the same counts again.
sample_size=3
highest_counts=(99997 100000)
# Nothing else runs meanwhile, so one worker per core for the lowest counts. The highest counts
# (four) take about as long as each other, and so do the sampled ones on average a third of
# that: with a worker for each, they all run at once on seven cores or more, and on fewer the
# workers share the cores, the stage taking the whole work's time divided by the cores.
"${arm64_run[@]}" build-arm64/tools/check_counts 100 4000 "$jobs"
sample_seed=${QELVARIS_SAMPLE_SEED:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}
echo "ARM64 random sample of counts, seed $sample_seed (QELVARIS_SAMPLE_SEED=$sample_seed repeats it)"
"${arm64_run[@]}" build-arm64/tools/check_counts --sample "$sample_size" "$sample_seed" "$sample_size" &
sample_check=$!
trap 'kill "$sample_check" 2>/dev/null || true' EXIT  # if the highest counts fail
"${arm64_run[@]}" build-arm64/tools/check_counts "${highest_counts[@]}" 4
wait "$sample_check"  # its status, which set -e sees
trap - EXIT
