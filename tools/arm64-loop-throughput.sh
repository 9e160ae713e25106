#!/usr/bin/env bash
# Estimates with llvm-mca the throughput of the ARM64 kernels' hot loop, the rows above 0 of the
# sweep, in cycles per lane-step (one step of one pass at one index), for each processor named:
#
#   tools/arm64-loop-throughput.sh [CPU...]        default: neoverse-n1 cortex-a72
#
# Each kernel's source is compiled to assembly for the processor (-mcpu=CPU) with the flags of
# the Release build, and its hot loop taken out: of the loops that are one basic block (a
# label, then straight-line code, then a conditional branch back to that label), the one with
# the most of the kernel's steps. The loop is counted in lane-steps by an instruction that each step has once:
# FRINTM for neon (two lanes each), the shift of the reciprocal's product by 33 for scalar (one
# lane). llvm-mca then runs the loop for 1000 iterations on its model of the processor.
#
# The NEON kernel also fills its tables of constants outside that loop, two positions of every
# column at a time (fill_two_positions): eight indices, each of which the sweep's lanes then
# pass once. Its code up to its first return (the positions at or above 0) goes through
# llvm-mca the same way, and its cycles per call, shared among 8 indices times the kernel's
# lanes, give a second row, "neon+fill", and the ratio that counts both.
#
# Environment: CXX (default: aarch64-linux-gnu-g++, which builds the shipped program; e.g.
# "clang++ --target=aarch64-linux-gnu" for clang), MCA (default: llvm-mca-14), CXXFLAGS
# (default: -O3 -DNDEBUG, as the Release build), KEEP (a folder: the extracted loops are left
# there as KERNEL-CPU.s, for reading or for llvm-mca's other views).
set -euo pipefail
cd "$(dirname "$0")/.."

read -r -a cxx <<<"${CXX:-aarch64-linux-gnu-g++}"
mca=${MCA:-llvm-mca-14}
read -r -a flags <<<"${CXXFLAGS:--O3 -DNDEBUG}"
cpus=("$@")
((${#cpus[@]})) || cpus=(neoverse-n1 cortex-a72)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# kernel source, the regular expression of the instruction a step has once, lanes per match
kernels=(
  "scalar pi/instruction_sets/scalar.cpp ^lsr[[:space:]]+x[0-9]+,[[:space:]]*x[0-9]+,[[:space:]]*#?33$ 1"
  "neon pi/instruction_sets/neon.cpp ^frintm[[:space:]] 2"
)

# straight_path ASSEMBLY FUNCTION: the instructions of FUNCTION from its label up to its first
# return, without labels, branches and directives: the path llvm-mca should run.
straight_path() {
  awk -v function_name="$2" '
    $0 ~ ("^_Z[A-Za-z0-9_]*" function_name "[A-Za-z0-9_]*:([[:space:]]*//.*)?$") { on = 1; next }
    on && /^[[:space:]]*ret/ { exit }
    on' "$1" | grep -vE '^[[:space:]]*(\.|//|$)|^\.|^[[:space:]]*(b|bl|b\.[a-z]+|cbn?z|tbn?z)[[:space:]]'
}

# hot_loop ASSEMBLY MARKER: prints the largest one-block loop by matches of MARKER, without
# directives and comments, and on standard error the number of matches.
hot_loop() {
  awk -v marker="$2" '
    function strip(line) {
      sub(/[[:space:]]*\/\/.*$/, "", line)
      sub(/^[[:space:]]+/, "", line)
      sub(/[[:space:]]+$/, "", line)
      return line
    }
    {
      line = strip($0)
      if (line ~ /^[A-Za-z0-9_.$]+:$/) {  # a label starts a block
        label = substr(line, 1, length(line) - 1)
        start[label] = NR
        last_label = NR
        body_lines = 0
        matches = 0
        next
      }
      if (line == "" || line ~ /^\./) next  # directives
      body[++body_lines] = line
      if (line ~ marker) matches++
      if (line ~ /^(b\.?(eq|ne|cs|hs|cc|lo|mi|pl|vs|vc|hi|ls|ge|lt|gt|le)|cbn?z|tbn?z)[[:space:]]/) {
        n = split(line, operands, /[[:space:],]+/)
        target = operands[n]
        if ((target in start) && start[target] == last_label && matches > best_matches) {
          best_matches = matches
          best = ""
          for (i = 1; i <= body_lines; i++) best = best body[i] "\n"
        }
      }
    }
    END {
      if (best_matches == 0) exit 1
      printf "%s", best
      print best_matches > "/dev/stderr"
    }' "$1"
}

printf '%-12s %-6s %-7s %11s %16s %15s %18s\n' processor model kernel lane-steps \
  "cycles/iteration" "block rthrough." "cycles/lane-step"
for cpu in "${cpus[@]}"; do
  declare -A per_lane_step=()
  for entry in "${kernels[@]}"; do
    read -r name source marker lanes <<<"$entry"
    "${cxx[@]}" -std=c++20 "${flags[@]}" -mcpu="$cpu" -Ipi -S "$source" -o "$work/$name.s"
    matches=$(hot_loop "$work/$name.s" "$marker" 2>&1 >"$work/$name-$cpu.s") || {
      echo "no loop of $name steps found in the assembly for $cpu" >&2
      exit 1
    }
    [[ -n ${KEEP:-} ]] && mkdir -p "$KEEP" && cp "$work/$name-$cpu.s" "$KEEP/"
    lane_steps=$((matches * lanes))
    report=$("$mca" -mtriple=aarch64-linux-gnu -mcpu="$cpu" -iterations=1000 \
      -resource-pressure "$work/$name-$cpu.s" 2>/dev/null)
    cycles=$(sed -n 's/^Total Cycles: *//p' <<<"$report")
    # The scheduling model llvm-mca used, from its units' names (A57UnitB, N1UnitB, ...): older
    # LLVMs give some processors another one's model.
    model=$(sed -n '/^Resources:/{n;s/^.* - \([A-Za-z0-9]*\)Unit.*$/\1/p;q}' <<<"$report")
    rthroughput=$(sed -n 's/^Block RThroughput: *//p' <<<"$report")
    per_iteration=$(awk -v c="$cycles" 'BEGIN { printf "%.1f", c / 1000 }')
    per_lane_step[$name]=$(awk -v c="$cycles" -v s="$lane_steps" 'BEGIN { printf "%.3f", c / 1000 / s }')
    printf '%-12s %-6s %-7s %11d %16s %15s %18s\n' "$cpu" "${model:-?}" "$name" "$lane_steps" \
      "$per_iteration" "$rthroughput" "${per_lane_step[$name]}"
  done
  # The fill, per lane-step: its lanes are two per vector times vectors. A compiler that
  # inlines fill_two_positions (clang does) leaves no code of its own to measure.
  vectors=$(sed -n 's/^constexpr int vectors = \([0-9]*\);.*/\1/p' pi/instruction_sets/neon_lanes.h)
  straight_path "$work/neon.s" fill_two_positions >"$work/fill-$cpu.s" || true
  if [[ -s $work/fill-$cpu.s && -n $vectors ]]; then
    [[ -n ${KEEP:-} ]] && cp "$work/fill-$cpu.s" "$KEEP/"
    fill_cycles=$("$mca" -mtriple=aarch64-linux-gnu -mcpu="$cpu" -iterations=1000 \
      "$work/fill-$cpu.s" 2>/dev/null | sed -n 's/^Total Cycles: *//p')
    with_fill=$(awk -v c="$fill_cycles" -v v="$vectors" -v n="${per_lane_step[neon]}" \
      'BEGIN { printf "%.3f", n + c / 1000 / (8 * 2 * v) }')
    printf '%-12s %-6s %-7s %11s %16s %15s %18s\n' "$cpu" "${model:-?}" neon+fill "" \
      "fill: $(awk -v c="$fill_cycles" 'BEGIN { printf "%.1f", c / 1000 }')" "" "$with_fill"
  else
    echo "$cpu: fill_two_positions is not a function of its own here; the fill is not counted"
    with_fill=nan
  fi
  awk -v cpu="$cpu" -v n="${per_lane_step[neon]}" -v f="$with_fill" -v s="${per_lane_step[scalar]}" \
    'BEGIN { printf "%-12s neon / scalar per lane-step: %.2f", cpu, n / s
             if (f != "nan") printf ", with the fill %.2f", f / s
             printf "\n" }'
  unset per_lane_step
done
