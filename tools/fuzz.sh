#!/usr/bin/env bash
# Usage: tools/fuzz.sh SECONDS
# Builds the input reader's libFuzzer target with AddressSanitizer and
# UndefinedBehaviorSanitizer (on its own, outside the CMake build) and runs it
# for SECONDS on the seed corpus in tests/fuzz/corpus. New inputs go to a
# temporary directory; a crash, hang or memory blow-up leaves its input in
# build-fuzz/ and makes the script exit non-zero.
set -euo pipefail
seconds=${1:?usage: tools/fuzz.sh SECONDS}
cd "$(dirname "$0")/.."

out=build-fuzz
mkdir -p "$out"
clang++ -std=c++20 -O1 -g -Wall -Wextra -ffp-contract=off \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer \
  -I. tests/fuzz/input_fuzz.cpp input/*.cpp core/error.cpp core/field.cpp core/model_state.cpp core/run_config.cpp \
  -o "$out/input_fuzz"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The first directory receives new inputs; the seeds are only read.
timeout --kill-after=10 $((seconds + 60)) \
  "$out/input_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
  -artifact_prefix="$out/" -print_final_stats=1 "$work" tests/fuzz/corpus
