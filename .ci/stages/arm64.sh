#!/usr/bin/env bash
# ARM64: the program and the tools cross-built (build_arm64), all AArch64 programs, and under
# qemu-user the NEON kernel's reciprocals, its step and its decimals at a slice of counts. The
# emulated stage runs the executable tests against the program, as arm64.*.
source "$(dirname "$0")/../lib.sh"

build_arm64
expect_machine AArch64 build-arm64/qelvaris build-arm64/tools/check_counts \
  build-arm64/tools/check_neon_reciprocals build-arm64/tools/check_neon_step
arm64_run=(qemu-aarch64 -L /usr/aarch64-linux-gnu)
# The NEON kernel's reciprocals, computed without a division, are 1.0 / D at every divisor.
"${arm64_run[@]}" build-arm64/tools/check_neon_reciprocals
# Its own step holds the bounds of the floating-point step at every index of the largest count.
"${arm64_run[@]}" build-arm64/tools/check_neon_step

# qemu-user emulates NEON's floating-point operations in software, many times slower than the
# scalar kernel's integer ones, and count 100000 alone takes minutes of a core
# (docs/measurements.md, the NEON kernel under qemu-user). So check_counts gets a slice of
# counts, each part for what could go wrong on ARM64 alone. The NEON kernel is the one kernel
# that releases nine decimals a pass (base 10^9), so nothing on x86-64 computes its remainders;
# its reciprocals, and its step at every index of the largest count, are checked above. What
# the counts check is its own (a wider stretch, every count to 8000 and the four highest, was
# checked by hand when the kernel went to nine decimals a pass:
# docs/measurements.md):
# - the lowest counts, one after another, to 2000, as far as the suite's exhaustive stretch of
#   every vector kernel goes: every way the lanes can end in the array, and every count's
#   remainder of nine, at small sizes;
# - the highest, 99999 and 100000, where the arrays are longest and the numbers largest;
# - a random sample between them, different in every run, whose seed is printed so that
#   QELVARIS_SAMPLE_SEED=SEED bash .ci/run arm64 draws the same counts again.
lowest_range=(100 2000)    # FROM TO
highest_range=(99999 100000)
sample_size=3
# One worker per core for the lowest counts. The highest and the sampled counts get a worker
# each and run at once: on fewer cores than that the workers share them, the highest counts
# taking the longest, and the stage takes the whole work's time divided by the cores.
"${arm64_run[@]}" build-arm64/tools/check_counts "${lowest_range[@]}" "$jobs"
sample_seed=${QELVARIS_SAMPLE_SEED:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}
echo "ARM64 random sample of counts, seed $sample_seed" \
  "(QELVARIS_SAMPLE_SEED=$sample_seed repeats it)"
"${arm64_run[@]}" build-arm64/tools/check_counts --sample "$sample_size" "$sample_seed" \
  "$sample_size" &
sample_check=$!
trap 'kill "$sample_check" 2>/dev/null || true' EXIT  # if the highest counts fail
"${arm64_run[@]}" build-arm64/tools/check_counts "${highest_range[@]}" \
  $((highest_range[1] - highest_range[0] + 1))
wait "$sample_check"  # its status, which set -e sees
trap - EXIT
