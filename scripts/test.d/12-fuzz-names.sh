#!/usr/bin/env bash
# Fuzzes the parsers of names that enter from outside, for a bounded time under ASan and UBSan
# (clang's libFuzzer): a monitor's EDID name with its UTF-8 repair, and the names found beside a
# persisted file, of which only this program's own temporaries may be taken for one.
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${NV_FUZZ_SECONDS:-15}
build=build-fuzz
targets=(fuzz_common_qov_edid_name fuzz_lodex_temporary_name)

cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNV_FUZZERS=ON -DNV_SANITIZE=ON -DNV_WERROR=OFF \
  -DNV_BENCHMARKS=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
for t in "${targets[@]}"; do
  mkdir -p "$corpus/$t"
  echo "fuzz: $t for ${seconds}s"
  "$build/fuzz/$t" -max_total_time="$seconds" -max_len=512 -print_final_stats=0 \
    "$corpus/$t" >"$corpus/$t.log" 2>&1 || { tail -50 "$corpus/$t.log"; echo "fuzz: $t FAILED"; exit 1; }
  grep -E "^#[0-9]+ *DONE" "$corpus/$t.log" || tail -1 "$corpus/$t.log"
done
echo "fuzz: every name parser ran ${seconds}s without a fault"
