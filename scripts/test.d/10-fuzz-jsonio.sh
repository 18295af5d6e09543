#!/usr/bin/env bash
# Builds the JSON reader's libFuzzer target with clang and runs it for a bounded time
# (NV_FUZZ_SECONDS, default 60). Any crash, sanitizer report or broken round trip fails.
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${NV_FUZZ_SECONDS:-60}
build=build-fuzz-jsonio
cmake -S jsonio/fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  $(command -v ccache >/dev/null && echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache) >/dev/null
cmake --build "$build"

# The working corpus grows between runs on a machine that keeps the build folder; the seeds
# in the repository start it.
mkdir -p "$build/corpus"
log="$build/fuzz.log"
if ! "$build/jsonio_reader_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -dict=jsonio/fuzz/json.dict -artifact_prefix="$build/" -print_final_stats=1 \
  "$build/corpus" jsonio/fuzz/corpus >"$log" 2>&1; then
  cat "$log"
  echo "fuzz: the reader failed; the input is in $build/ (crash-*, timeout-*, oom-*)" >&2
  exit 1
fi
grep -E '^(Done|stat::number_of_executed_units)' "$log" || true
echo "fuzz: ${seconds}s without a fault"
