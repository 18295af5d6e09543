#!/usr/bin/env bash
# Fuzzes the readers of what crosses between the programs for a bounded time each, under ASan
# and UBSan (clang's libFuzzer): the socket's JSON text splitter, the bridge's byte codec and
# the VR-to-3-D driver file's reader. NV_FUZZ_SECONDS per target, default 20.
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${NV_FUZZ_SECONDS:-20}
build=build-fuzz
targets=(fuzz_json_stream fuzz_wire fuzz_vrto3d_json)
# The seeds in the repository start each working corpus.
declare -A seeds=([fuzz_json_stream]=base/fuzz/corpus [fuzz_wire]=nuvikcore/fuzz/corpus
                  [fuzz_vrto3d_json]=nuvik_xr/app/fuzz/corpus)

cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNV_FUZZERS=ON -DNV_SANITIZE=ON -DNV_WERROR=OFF \
  -DNV_BENCHMARKS=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
for t in "${targets[@]}"; do
  mkdir -p "$corpus/$t"
  echo "fuzz: $t for ${seconds}s"
  "$build/fuzz/$t" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
    -artifact_prefix="$build/$t-" "$corpus/$t" "${seeds[$t]}" >"$corpus/$t.log" 2>&1 ||
    { tail -50 "$corpus/$t.log"; echo "fuzz: $t FAILED; the input is in $build/ ($t-crash-*, -timeout-*, -oom-*)"; exit 1; }
  grep -E "^#[0-9]+ *DONE" "$corpus/$t.log" || tail -1 "$corpus/$t.log"
done
echo "fuzz: the splitter, the codec and the driver file's reader ran ${seconds}s each without a fault"
