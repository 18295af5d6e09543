#!/usr/bin/env bash
# Fuzzes the readers of what crosses between the programs for a bounded time each, under ASan
# and UBSan (clang's libFuzzer): the socket's JSON text splitter, the bridge's byte codec and
# the VR-to-3-D driver file's reader. NV_FUZZ_SECONDS per target, default 20.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/fuzz-lib.bash

seconds=${NV_FUZZ_SECONDS:-20}
targets=(fuzz_json_stream fuzz_wire fuzz_vrto3d_json)
# The seeds in the repository start each working corpus.
declare -A seeds=([fuzz_json_stream]=base/fuzz/corpus [fuzz_wire]=nuvikcore/fuzz/corpus
                  [fuzz_vrto3d_json]=nuvik_xr/app/fuzz/corpus)
fuzz_build_targets "${targets[@]}"
for t in "${targets[@]}"; do
  fuzz_run "$t" "$t" "$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 "${seeds[$t]}"
done
echo "fuzz: the splitter, the codec and the driver file's reader ran ${seconds}s each without a fault"
