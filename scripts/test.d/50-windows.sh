#!/usr/bin/env bash
# Windows cross-build: builds SDL2, ImGui, hidapi and fmt for Windows from Debian's source packages
# once per recipe (scripts/windows-deps/build-prefix, into the cache folder beside ccache's),
# compiles the Windows build against them (preset mingw, folders in NV_WINDOWS_FOLDERS) with
# mingw-w64 and runs its tests under Wine in temporary prefixes: headless, those labelled
# wine_display with a private Xvfb, and those labelled wine_monitors on two monitors (Xorg with the
# dummy driver, scripts/test.d/xorg-dummy.bash). Prints a line or two; the full log on failure.
set -euo pipefail
cd "$(dirname "$0")/../.."

jobs=${NV_JOBS:-$(nproc)}
wine64=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
started=$SECONDS

for tool in x86_64-w64-mingw32-g++-posix "$wine64" "$wineserver" Xvfb; do
  command -v "$tool" >/dev/null || { echo "windows: $tool is missing (scripts/install-deps)"; exit 1; }
done

work=$(mktemp -d "${NV_TEST_TMP:-${TMPDIR:-/tmp}}/windows.XXXXXX")
log="$work/wine.log"
prefixes=()
xvfb_pid=
xorg_pid=
cleanup() {
  for p in "${prefixes[@]}"; do
    WINEPREFIX="$p" "$wineserver" -k 2>/dev/null || true
    WINEPREFIX="$p" "$wineserver" -w 2>/dev/null || true
  done
  if [[ -n "$xvfb_pid" ]]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  if [[ -n "$xorg_pid" ]]; then kill "$xorg_pid" 2>/dev/null || true; wait "$xorg_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# fail WHAT LOG: names the step and shows the end of its log, without the tests that passed.
fail() {
  echo "windows: $1 failed ($((SECONDS - started)) s); the end of its log:"
  grep -v -E '^ +Start +[0-9]+:|Test +#[0-9]+: .* Passed' "$2" | tail -n 80
  exit 1
}

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# Wine spells file names in the locale's code set: without UTF-8 (no LANG at all, as in a bare
# environment) a name outside ASCII cannot be created, and the tests of such names fail.
if [[ "$(locale charmap 2>/dev/null)" != UTF-8 ]]; then export LC_ALL=C.UTF-8; fi

prefix=$(NV_JOBS=$jobs scripts/windows-deps/build-prefix 2>"$work/deps.log") ||
  fail "building SDL2, ImGui, hidapi and fmt" "$work/deps.log"
deps_done=$SECONDS
deps="cached"
grep -q '^windows-deps: built ' "$work/deps.log" && deps="built"
# scripts/test starts their build beside the first stages; this waited for the rest of it.
if [[ -n "${NV_WINDOWS_DEPS_LOG:-}" ]] && grep -q '^windows-deps: built ' "$NV_WINDOWS_DEPS_LOG"; then
  deps="built beside the first stages in $(sed -n 's/^windows-deps: built .* in //p' "$NV_WINDOWS_DEPS_LOG")"
fi

# The folders named in CMakeLists.txt, whatever a trial with -DNV_WINDOWS_FOLDERS left in the cache.
cmake --preset mingw -UNV_WINDOWS_FOLDERS -DNV_WINDOWS_PREFIX="$prefix" >"$work/configure.log" 2>&1 ||
  fail configure "$work/configure.log"
cmake --build --preset mingw -j "$jobs" >"$work/build.log" 2>&1 || fail build "$work/build.log"
built=$SECONDS

# A fresh prefix with a server that stays up for the whole run: each test process then starts in
# a few milliseconds instead of bringing up Wine again.
# Wine closes the prefix's desktop (explorer.exe) a second after the last program that used it
# ended, and without a display it cannot start again: from then on every program that loads user32
# waits about 10 s for it and as long again for RpcSs, so a test that ran in 0.3 s after the boot
# took 22 s a minute later. A console program that waits on a pipe this stage holds open keeps
# the desktop in use until the prefix ends.
start_prefix() {
  local hold="$work/$1.hold" fd
  export WINEPREFIX="$work/$1"
  mkdir -p "$WINEPREFIX" || return 1
  prefixes+=("$WINEPREFIX")
  "$wineserver" -p || return 1
  "$wine64" wineboot -i >>"$log" 2>&1 || return 1
  mkfifo "$hold" || return 1
  "$wine64" cmd.exe /c pause <"$hold" >>"$log" 2>&1 &
  exec {fd}>"$hold"
}

summary() { grep -E '^[0-9]+% tests passed' "$1" | tail -n 1; }

# A test that fails under Wine fails the stage: no second run hides it.
run_tests() {  # log, then ctest's selection
  local log=$1
  shift
  ctest --preset mingw -j "$jobs" --output-on-failure "$@" >"$log" 2>&1 || return 1
  summary "$log"
}

start_prefix headless || fail "starting Wine" "$log"
result=$(run_tests "$work/ctest.log" -LE 'wine_display|wine_monitors') || fail "tests under Wine" "$work/ctest.log"

display_tests=$(ctest --preset mingw -N -L wine_display 2>>"$log" | sed -n 's/^Total Tests: //p') ||
  fail "listing the display tests" "$log"
if [[ "${display_tests:-0}" -gt 0 ]]; then
  # Xvfb picks a free display and writes its number once it accepts connections.
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -noreset -nolisten tcp 3>"$work/xvfb-display" >>"$log" 2>&1 &
  xvfb_pid=$!
  display=
  for _ in $(seq 100); do
    display=$(cat "$work/xvfb-display")
    [[ -n "$display" ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  [[ -n "$display" ]] || fail "starting Xvfb" "$log"
  export DISPLAY=":$display"
  start_prefix display || fail "starting Wine" "$log"
  shown=$(run_tests "$work/ctest-display.log" -L wine_display) ||
    fail "display tests under Wine" "$work/ctest-display.log"
  result="$result; with a display: $shown"
fi

# Wine reads the monitors' layout when a prefix first meets the display: a prefix of their own,
# started once the layout is set.
monitor_tests=$(ctest --preset mingw -N -L wine_monitors 2>>"$log" | sed -n 's/^Total Tests: //p') ||
  fail "listing the two-monitor tests" "$log"
if [[ "${monitor_tests:-0}" -gt 0 ]]; then
  source scripts/test.d/xorg-dummy.bash
  start_two_monitors "$work/xorg" 2>>"$log" || fail "starting Xorg with two monitors" "$log"
  start_prefix monitors || fail "starting Wine" "$log"
  seen=$(run_tests "$work/ctest-monitors.log" -L wine_monitors) ||
    fail "two-monitor tests under Wine" "$work/ctest-monitors.log"
  result="$result; on two monitors: $seen"
fi

echo "windows: SDL2, ImGui, hidapi and fmt $((deps_done - started)) s ($deps), cross-build $((built - deps_done)) s," \
  "tests under Wine $((SECONDS - built)) s, $((SECONDS - started)) s in all: $result"
