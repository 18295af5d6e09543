#!/usr/bin/env bash
# Fuzzes the parsers of names that enter from outside, for a bounded time under ASan and UBSan
# (clang's libFuzzer): a monitor's EDID name with its UTF-8 repair, and the names found beside a
# persisted file, of which only this program's own temporaries may be taken for one.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/fuzz-lib.bash

seconds=${NV_FUZZ_SECONDS:-15}
targets=(fuzz_common_qov_edid_name fuzz_lodex_temporary_name)
fuzz_build_targets "${targets[@]}"
for t in "${targets[@]}"; do fuzz_run "$t" "$t" "$seconds" -max_len=512; done
echo "fuzz: every name parser ran ${seconds}s without a fault"
