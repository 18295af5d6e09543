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

# Nothing here needs speed: -O0 compiles in half the time of -O1, and the tests still take seconds.
log=$build/build.log
sanitizer_build "$build" Tsan -O0 "$jobs" "$log" "${programs[@]}" -- -DNV_TSAN=ON ||
  { tail -50 "$log"; echo "tsan: the build failed ($((SECONDS - started)) s)"; exit 1; }
built=$SECONDS

# The JSON text splitter's cases run on one thread and take a minute under TSan: ASan covers them.
sanitized_tests "threaded tests under TSan" "$build" "$jobs" -L unit -E '^TextSplitter\.'
echo "tsan: build $((built - started)) s, ${#programs[@]} test programs $((SECONDS - built)) s"
