#!/usr/bin/env bash
# A bounded fuzzing run over the dialogue: the libFuzzer target of the fuzz preset (clang, in
# build-fuzz/), for 60 seconds from the seeds in fuzz/corpus/. A crash or a broken rule of the
# output fails the stage and leaves its input in fuzz-artifacts/.
source "$(dirname "$0")/../lib.sh"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
# The fuzzer adds what it learns to its corpus directory: give it a scratch copy of the seeds.
fuzz_corpus=$(mktemp -d)
trap 'rm -rf "$fuzz_corpus"' EXIT
cp fuzz/corpus/* "$fuzz_corpus"/
mkdir -p fuzz-artifacts
./build-fuzz/fuzz/dialogue_fuzzer -max_total_time=60 -print_final_stats=1 \
  -artifact_prefix=fuzz-artifacts/ "$fuzz_corpus"
