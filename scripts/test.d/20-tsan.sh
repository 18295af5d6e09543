#!/usr/bin/env bash
# The threaded code's tests under ThreadSanitizer (clang): base's channels and local socket, the
# glasses bridge's worker, the engine's asset server and a screen's capture worker. A build of its
# own (build-tsan), of these test programs and what they link only. Any report, or a failed test,
# fails the stage.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/test.d/sanitized-tests.bash

started=$SECONDS
jobs=${NV_JOBS:-$(nproc)}
build=build-tsan
programs=(base_tests base_socket_tests ar_bridge_tests engine_tests skydeck_capture_worker_tests)

# As the fuzz build: -O1 with line tables keeps every check and a report's stack.
log=$build/build.log
mkdir -p "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Tsan -DCMAKE_C_FLAGS_TSAN="-O1 -gline-tables-only" \
  -DCMAKE_CXX_FLAGS_TSAN="-O1 -gline-tables-only" -DNV_TSAN=ON -DNV_WERROR=OFF -DNV_BENCHMARKS=OFF \
  -DNV_PCH=OFF -DBUILD_TESTING=ON -DNV_TEST_PROGRAMS="$(IFS=';'; echo "${programs[*]}")" >"$log" 2>&1 &&
  cmake --build "$build" -j "$jobs" --target "${programs[@]}" >>"$log" 2>&1 ||
  { tail -50 "$log"; echo "tsan: the build failed ($((SECONDS - started)) s)"; exit 1; }
built=$SECONDS

sanitized_tests "threaded tests under TSan" "$build" "$jobs" -L unit
echo "tsan: build $((built - started)) s, ${#programs[@]} test programs $((SECONDS - built)) s"
