#!/usr/bin/env bash
# Every C++ file of the tree is as clang-format leaves it (`.clang-format`; `scripts/format`
# formats them). It runs first: it takes seconds and needs no build.
set -euo pipefail
cd "$(dirname "$0")/../.."

started=$SECONDS
status=0
git ls-files -z -- '*.cpp' '*.hpp' '*.h' '*.c' '*.cc' |
  xargs -0 -r -P "$(nproc)" -n 32 clang-format-14 --dry-run --Werror || status=$?
if ((status != 0)); then
  echo "format: the files above differ from .clang-format (run scripts/format)" >&2
  exit 1
fi
echo "format: $((SECONDS - started)) s"
