#!/usr/bin/env bash
# Fuzzes what enters from outside, under ASan and UBSan (clang's libFuzzer), each target for a
# bounded time: the JSON reader, the glasses packet decoders, the names that enter from outside (a
# monitor's EDID name, the names found beside a persisted file), the socket's JSON text splitter,
# the bridge's byte codec and the VR-to-3-D driver file's reader. One build serves every target,
# and the targets run side by side, one per core. NV_FUZZ_SECONDS sets every target's time.
# Any crash, sanitizer report or broken round trip fails the stage.
set -euo pipefail
cd "$(dirname "$0")/../.."

started=$SECONDS
jobs=${NV_JOBS:-$(nproc)}
build=build-fuzz

# The fuzzers test logic, not speed: -O1 keeps the sanitizers' checks and compiles in half the
# time of -O2, and line tables alone are enough for a report's stack.
log=$build/build.log
mkdir -p "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Fuzz -DCMAKE_C_FLAGS_FUZZ="-O1 -gline-tables-only" \
  -DCMAKE_CXX_FLAGS_FUZZ="-O1 -gline-tables-only" -DNV_FUZZERS=ON -DNV_SANITIZE=ON \
  -DNV_WERROR=OFF -DNV_BENCHMARKS=OFF -DBUILD_TESTING=OFF >"$log" 2>&1 ||
  { tail -50 "$log"; echo "fuzz: the configuration failed ($((SECONDS - started)) s)"; exit 1; }
# Each folder declares its fuzzers with nv_fuzzer(), which lists them one a line: "name seconds
# max_len seeds and further flags". The longest start first.
mapfile -t targets < <(sort -s -k2,2nr "$build/fuzz/targets.txt")
names=()
for t in "${targets[@]}"; do names+=("${t%% *}"); done
cmake --build "$build" -j "$jobs" --target "${names[@]}" >>"$log" 2>&1 ||
  { tail -50 "$log"; echo "fuzz: the build failed ($((SECONDS - started)) s)"; exit 1; }
built=$SECONDS

# The working corpora grow between runs on a machine that keeps the build folder; the seeds in
# the repository start them.
run() {
  local name=$1 seconds=$2 max_len=$3
  shift 3
  mkdir -p "$build/corpus/$name"
  "$build/fuzz/$name" -max_total_time="${NV_FUZZ_SECONDS:-$seconds}" -max_len="$max_len" \
    -print_final_stats=1 -artifact_prefix="$build/$name-" "$build/corpus/$name" "$@" \
    >"$build/$name.log" 2>&1
}

declare -A pids=()
failed=()
wait_one() {
  local pid
  wait -n -p pid "${!pids[@]}" || failed+=("${pids[$pid]}")
  unset "pids[$pid]"
}
for t in "${targets[@]}"; do
  # shellcheck disable=SC2086 # the table's fields are words
  set -- $t
  while ((${#pids[@]} >= jobs)); do wait_one; done
  run "$@" &
  pids[$!]=$1
done
while ((${#pids[@]} > 0)); do wait_one; done

for name in "${failed[@]}"; do
  tail -50 "$build/$name.log"
  echo "fuzz: $name FAILED; the input is in $build/ ($name-crash-*, -timeout-*, -oom-*)"
done
runs=0
for name in "${names[@]}"; do
  n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$name.log" | tail -n 1)
  runs=$((runs + ${n:-0}))
done
((${#failed[@]} == 0)) || exit 1
echo "fuzz: build $((built - started)) s, ${#names[@]} targets side by side $((SECONDS - built)) s," \
  "$runs inputs, no fault"
