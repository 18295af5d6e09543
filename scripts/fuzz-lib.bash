# Shared by the fuzz stages of scripts/test.d that use the common clang fuzz build (ASan, UBSan).
# Source it from the repository's root.

fuzz_build=build-fuzz

# Configures the fuzz build and builds the named targets.
fuzz_build_targets() {
  cmake -S . -B "$fuzz_build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNV_FUZZERS=ON -DNV_SANITIZE=ON -DNV_WERROR=OFF \
    -DNV_BENCHMARKS=OFF -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$fuzz_build" -j "$(nproc)" --target "$@"
}

fuzz_corpus=$(mktemp -d)
trap 'rm -rf "$fuzz_corpus"' EXIT

# fuzz_run NAME TARGET SECONDS [libFuzzer flags and seed folders...]: runs TARGET for SECONDS on a
# working corpus of its own; a fault prints the log's end and stops the stage.
fuzz_run() {
  local name=$1 target=$2 seconds=$3
  shift 3
  mkdir -p "$fuzz_corpus/$name"
  echo "fuzz: $name for ${seconds}s"
  "$fuzz_build/fuzz/$target" -max_total_time="$seconds" -print_final_stats=0 \
    -artifact_prefix="$fuzz_build/$target-" "$fuzz_corpus/$name" "$@" >"$fuzz_corpus/$name.log" 2>&1 ||
    { tail -50 "$fuzz_corpus/$name.log"; echo "fuzz: $name FAILED; the input is in $fuzz_build/ ($target-crash-*, -timeout-*, -oom-*)"; exit 1; }
  grep -E "^#[0-9]+ *DONE" "$fuzz_corpus/$name.log" || tail -1 "$fuzz_corpus/$name.log"
}
