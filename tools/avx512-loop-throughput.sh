#!/usr/bin/env bash
# Estimates with llvm-mca the throughput of the AVX-512 kernel's sweep, for each processor
# named, on the kernel of the work tree or of a git revision:
#
#   tools/avx512-loop-throughput.sh [-r REVISION] [CPU...]     default: znver4 sapphirerapids
#
# pi/instruction_sets/avx512.cpp (of REVISION, with the headers of that revision, where -r is
# given) is compiled to assembly with the flags of the Release build and two parts of the sweep's
# rows above 0 are taken out:
# - the inner loop, one column of a row: of the loops that are one basic block (a label, then
#   straight-line code, then a conditional branch back to that label), the one with the most
#   vrndscalepd, the step's floor, which each step of eight lanes has once;
# - the row setup: the rest of the loop around it, from the label its back edge jumps to, up to
#   the inner loop and from the inner loop's end down to that back edge, without labels and
#   branches: the row constants, the ring slots and the bookkeeping of a row.
# llvm-mca runs each for 1000 iterations on its model of the processor. A row is the setup once
# and the inner loop once for each of its four columns; the fill, every eighth row, is left out.
#
# Environment: CXX (default: g++, which builds the shipped program), MCA (default: llvm-mca-22;
# LLVM 14 has no Zen 4 model), CXXFLAGS (default: -O3 -DNDEBUG, as the Release build), KEEP (a
# folder: the extracted code is left there as inner-CPU.s and row-CPU.s).
set -euo pipefail
cd "$(dirname "$0")/.."

revision=
if [[ ${1:-} == -r ]]; then
  revision=$2
  shift 2
fi
read -r -a cxx <<<"${CXX:-g++}"
mca=${MCA:-llvm-mca-22}
read -r -a flags <<<"${CXXFLAGS:--O3 -DNDEBUG}"
cpus=("$@")
((${#cpus[@]})) || cpus=(znver4 sapphirerapids)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sources=pi
if [[ -n $revision ]]; then
  mkdir "$work/tree"
  git archive "$revision" pi | tar -x -C "$work/tree"
  sources=$work/tree/pi
fi
"${cxx[@]}" -std=c++20 "${flags[@]}" -mavx512f -I"$sources" -S \
  "$sources/instruction_sets/avx512.cpp" -o "$work/avx512.s"

# The inner loop to inner.s and the row setup to row.s, from the assembly; on standard error the
# steps of the inner loop.
awk -v inner="$work/inner.s" -v row="$work/row.s" '
  function strip(line) {
    sub(/[[:space:]]*#.*$/, "", line)
    sub(/^[[:space:]]+/, "", line)
    sub(/[[:space:]]+$/, "", line)
    return line
  }
  function is_branch(line) { return line ~ /^j[a-z]*[[:space:]]/ }
  {
    line = strip($0)
    if (line == "" || line ~ /^\./ && line !~ /:$/) next  # directives
    code[++n] = line
    if (line ~ /:$/) {  # a label starts a block
      label_at[substr(line, 1, length(line) - 1)] = n
      block_start = n
      steps = 0
      next
    }
    if (line ~ /^vrndscalepd/) steps++
    if (line ~ /^j[a-z]+[[:space:]]/ && line !~ /^jmp/) {
      target = line
      sub(/^[^[:space:]]+[[:space:]]+/, "", target)
      if ((target in label_at) && label_at[target] == block_start && steps > best_steps) {
        best_steps = steps
        loop_start = block_start
        loop_end = n
      }
    }
  }
  END {
    if (best_steps == 0) exit 1
    for (i = loop_start + 1; i < loop_end; i++) print code[i] > inner
    # The back edge of the loop around it: the first conditional branch after the inner loop to
    # a label before it.
    for (i = loop_end + 1; i <= n; i++) {
      if (code[i] ~ /^j[a-z]+[[:space:]]/ && code[i] !~ /^jmp/) {
        target = code[i]
        sub(/^[^[:space:]]+[[:space:]]+/, "", target)
        if ((target in label_at) && label_at[target] < loop_start) {
          head = label_at[target]
          back_edge = i
          break
        }
      }
    }
    if (!back_edge) exit 1
    for (i = head + 1; i < back_edge; i++) {
      if (i >= loop_start && i <= loop_end) continue
      if (code[i] ~ /:$/ || is_branch(code[i])) continue
      print code[i] > row
    }
    print best_steps > "/dev/stderr"
  }' "$work/avx512.s" 2>"$work/steps" || {
  echo "no inner loop with its row found in the assembly" >&2
  exit 1
}
steps=$(cat "$work/steps")
lanes_per_step=8
vectors=$(sed -n 's/^constexpr int vectors = \([0-9]*\);.*/\1/p' "$sources/instruction_sets/avx512.cpp")
columns=4

cycles_of() {  # FILE CPU: llvm-mca's cycles per iteration
  "$mca" -mtriple=x86_64-linux-gnu -mcpu="$2" -iterations=1000 "$1" 2>/dev/null |
    awk '/^Total Cycles:/ { printf "%.2f", $3 / 1000 }'
}

llvm=$("$mca" --version | sed -n 's/^.*LLVM version \([0-9.]*\).*$/LLVM \1/p' | head -n 1)
echo "avx512.cpp of ${revision:-the work tree}, llvm-mca of $llvm:" \
  "$steps steps of $lanes_per_step lanes in the inner loop, $vectors vectors"
printf '%-15s %12s %12s %14s %12s %14s %16s\n' processor "inner instr." "inner cycles" \
  "row instr." "row cycles" "row's share" "cycles/lane-step"
for cpu in "${cpus[@]}"; do
  [[ -n ${KEEP:-} ]] && mkdir -p "$KEEP" && cp "$work/inner.s" "$KEEP/inner-$cpu.s" &&
    cp "$work/row.s" "$KEEP/row-$cpu.s"
  inner_cycles=$(cycles_of "$work/inner.s" "$cpu")
  row_cycles=$(cycles_of "$work/row.s" "$cpu")
  awk -v cpu="$cpu" -v ii="$(wc -l <"$work/inner.s")" -v ic="$inner_cycles" \
    -v ri="$(wc -l <"$work/row.s")" -v rc="$row_cycles" -v s="$steps" -v l="$lanes_per_step" \
    -v c="$columns" 'BEGIN {
      row_total = rc + c * ic
      printf "%-15s %12d %12.2f %14d %12.2f %13.1f%% %16.4f\n", cpu, ii, ic, ri, rc,
        100 * rc / row_total, row_total / (c * s * l)
    }'
done
