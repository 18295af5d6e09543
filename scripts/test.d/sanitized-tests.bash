# Sourced by the sanitizer stages: configures and builds a sanitizer build, runs its tests and
# fails on any report.
#
# Every report stops its process (halt_on_error, and -fno-sanitize-recover for UBSan), so it
# fails its test, and CTest shows the stack under the test's name. A report from a child process
# that the test does not wait on would not, so the tests' whole output is searched as well.

# Each sanitizer stops at its first report, with the report's stack (symbolised) and a summary.
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:print_summary=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:print_summary=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:print_summary=1
if command -v llvm-symbolizer >/dev/null; then
  export ASAN_SYMBOLIZER_PATH=$(command -v llvm-symbolizer) TSAN_SYMBOLIZER_PATH=$(command -v llvm-symbolizer)
fi

# sanitizer_configure BUILD TYPE OPT LOG CMAKE-OPTIONS...: configures BUILD with clang (build type
# TYPE, optimisation OPT, line tables for a report's stack), the log in LOG. CTest lists only the
# tests of the programs in the array `programs`. Every sanitizer check holds at any optimisation;
# the tests' own code, at -O0, compiles in half the time of -O1.
sanitizer_configure() {
  local build=$1 type=$2 opt=$3 log=$4
  shift 4
  mkdir -p "$build"
  cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE="$type" -DCMAKE_C_FLAGS_"${type^^}"="$opt -gline-tables-only" \
    -DCMAKE_CXX_FLAGS_"${type^^}"="$opt -gline-tables-only" -DNV_TEST_OPTIMIZE=-O0 \
    -DNV_WERROR=OFF -DNV_BENCHMARKS=OFF -DNV_PCH=OFF -DBUILD_TESTING=ON \
    -DNV_TEST_PROGRAMS="$(IFS=';'; echo "${programs[*]}")" "$@" >"$log" 2>&1
}

# sanitizer_build BUILD TYPE OPT JOBS LOG TARGETS... -- CMAKE-OPTIONS...: configures BUILD as
# above and builds TARGETS into it.
sanitizer_build() {
  local build=$1 type=$2 opt=$3 jobs=$4 log=$5
  shift 5
  local targets=()
  while (($# > 0)) && [[ "$1" != -- ]]; do targets+=("$1"); shift; done
  shift
  sanitizer_configure "$build" "$type" "$opt" "$log" "$@" &&
    cmake --build "$build" -j "$jobs" --target "${targets[@]}" >>"$log" 2>&1
}

# sanitized_tests NAME BUILD JOBS [ctest options]: the tests CTest lists in BUILD, JOBS at a time.
# Prints one line (CTest's summary), or on failure the failed tests, their reports and the log's
# place. Returns non-zero on a failed test or on any report.
sanitized_tests() {
  local name=$1 build=$2 jobs=$3
  shift 3
  local log="$build/ctest.log" status=0
  ctest --test-dir "$build" -j "$jobs" --output-on-failure --no-tests=error \
    --test-output-size-passed 4000000 "$@" >"$log" 2>&1 || status=$?
  # CTest writes each test's output into LastTest.log (whole, with the size above), headed by
  # "N/M Test: NAME".
  local reported
  reported=$(awk '/^[0-9]+\/[0-9]+ Test: / { test = $3 }
      /(ERROR|WARNING): (AddressSanitizer|LeakSanitizer|ThreadSanitizer)|Sanitizer has encountered a fatal error|runtime error: / {
        if (!(test in seen)) { seen[test] = 1; print test } }' "$build/Testing/Temporary/LastTest.log")
  if ((status == 0)) && [[ -z "$reported" ]]; then
    grep -E '^[0-9]+% tests passed' "$log" | tail -n 1 | sed "s/^/$name: /"
    return 0
  fi
  grep -v -E '^ +Start +[0-9]+:|Test +#[0-9]+: .* Passed' "$log" | tail -n 200
  if [[ -n "$reported" ]]; then
    echo "$name: a sanitizer reported in: $(echo $reported)"
    echo "$name: each test's whole output is in $build/Testing/Temporary/LastTest.log"
  fi
  return 1
}
