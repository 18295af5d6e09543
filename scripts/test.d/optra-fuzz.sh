#!/usr/bin/env bash
# Fuzzes each glasses packet decoder for a bounded time under ASan and UBSan (clang's libFuzzer).
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${NV_FUZZ_SECONDS:-15}
build=build-fuzz
families=(xreal_air xreal_one rokid viture nreal_light rayneo remote)

cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNV_FUZZERS=ON -DNV_SANITIZE=ON -DNV_WERROR=OFF \
  -DNV_BENCHMARKS=OFF -DBUILD_TESTING=OFF >/dev/null
targets=()
for f in "${families[@]}"; do targets+=("fuzz_optra_$f"); done
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
for f in "${families[@]}"; do
  mkdir -p "$corpus/$f"
  echo "fuzz: $f for ${seconds}s"
  "$build/fuzz/fuzz_optra_$f" -max_total_time="$seconds" -max_len=4096 -print_final_stats=0 \
    "$corpus/$f" >"$corpus/$f.log" 2>&1 || { tail -50 "$corpus/$f.log"; echo "fuzz: $f FAILED"; exit 1; }
  grep -E "^#[0-9]+ *DONE" "$corpus/$f.log" || tail -1 "$corpus/$f.log"
done
echo "fuzz: every decoder ran ${seconds}s without a fault"
