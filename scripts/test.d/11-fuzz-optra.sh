#!/usr/bin/env bash
# Fuzzes each glasses packet decoder for a bounded time under ASan and UBSan (clang's libFuzzer).
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/fuzz-lib.bash

seconds=${NV_FUZZ_SECONDS:-15}
families=(xreal_air xreal_one rokid viture nreal_light rayneo remote)
targets=()
for f in "${families[@]}"; do targets+=("fuzz_optra_$f"); done
fuzz_build_targets "${targets[@]}"
for f in "${families[@]}"; do fuzz_run "$f" "fuzz_optra_$f" "$seconds" -max_len=4096; done
echo "fuzz: every decoder ran ${seconds}s without a fault"
