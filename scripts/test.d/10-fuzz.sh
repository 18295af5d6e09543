#!/usr/bin/env bash
# Fuzzes what enters from outside, under ASan and UBSan (clang's libFuzzer), each target for a
# bounded time: the JSON reader, the glasses packet decoders, the names that enter from outside (a
# monitor's EDID name, the names found beside a persisted file), the socket's JSON text splitter,
# the bridge's byte codec and the VR-to-3-D driver file's reader. One build serves every target,
# and the targets run side by side, one per core. NV_FUZZ_SECONDS sets every target's time.
# The same build, with the same objects of the libraries, then runs the libraries' unit tests
# under ASan and UBSan. Any crash, sanitizer report, failed test or broken round trip fails the
# stage.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/test.d/sanitized-tests.bash

started=$SECONDS
jobs=${NV_JOBS:-$(nproc)}
build=build-fuzz

# The libraries' test programs that need no display (label unit), platform-free parts of the
# capture and input libraries included.
programs=(jsonio_tests records_tests base_tests base_socket_tests lodex_tests common_qov_tests
          common_qov_monitor_tests common_qov_storage_tests optra_tests ar_bridge_tests vidra_tests
          tapix_tests engine_tests)

# The fuzzers and the code they cover run at -O1 (nv_fuzzer), fast enough, in half the compile time
# of -O2; the rest serves the unit tests alone, which -O0 compiles faster still.
log=$build/build.log
sanitizer_configure "$build" Fuzz -O0 "$log" -DNV_FUZZERS=ON -DNV_SANITIZE=ON ||
  { tail -50 "$log"; echo "fuzz: the configuration failed ($((SECONDS - started)) s)"; exit 1; }
# Each folder declares its fuzzers with nv_fuzzer(), which lists them one a line: "name seconds
# max_len seeds and further flags". The longest start first.
mapfile -t targets < <(sort -s -k2,2nr "$build/fuzz/targets.txt")
names=()
for t in "${targets[@]}"; do names+=("${t%% *}"); done
cmake --build "$build" -j "$jobs" --target "${names[@]}" "${programs[@]}" >>"$log" 2>&1 ||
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
fuzzed=$SECONDS
echo "fuzz: build $((built - started)) s, ${#names[@]} targets side by side $((fuzzed - built)) s," \
  "$runs inputs, no fault"

sanitized_tests "unit tests under ASan and UBSan" "$build" "$jobs" -L unit
echo "fuzz: ${#programs[@]} test programs under ASan and UBSan $((SECONDS - fuzzed)) s"
