#!/usr/bin/env bash
# The README's test command, exactly as the README states it, in build/ on the native
# configuration (configure_native_build: no emulated setting, warnings as errors, the benchmark
# built): the whole native suite, the kernels' exactness slices with it. Every test there has a
# label.
source "$(dirname "$0")/../lib.sh"

check_readme_commands
configure_native_build >/dev/null
eval "$readme_test_command"
every_test_labelled build
