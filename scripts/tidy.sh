#!/usr/bin/env bash
# Runs clang-tidy with the checks in .clang-tidy over the project's own sources, using the
# build folder's compile_commands.json. Exits non-zero when any check reports something.
#   scripts/tidy.sh                  every source file of src/
#   scripts/tidy.sh src/text/*.cpp   only these files
# CENLU_BUILD_DIR picks the build folder (default: build); CENLU_TIDY_JOBS the parallel runs.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${CENLU_BUILD_DIR:-$ROOT/build}
JOBS=${CENLU_TIDY_JOBS:-2}

if [[ ! -f "$BUILD/compile_commands.json" ]]; then
  echo "tidy: $BUILD/compile_commands.json is missing; configure first:" >&2
  echo "  cmake -S $ROOT -B $BUILD -G Ninja" >&2
  exit 2
fi

# Clang accepts only UTF-8 as the execution character set; GB18030 byte text changes nothing
# that a check looks at, so the commands are rewritten without it.
DB=$(mktemp -d)
trap 'rm -rf "$DB"' EXIT
sed 's/-fexec-charset=GB18030//g' "$BUILD/compile_commands.json" >"$DB/compile_commands.json"

if (($#)); then
  files=()
  for f in "$@"; do files+=("$(realpath "$f")"); done
else
  mapfile -t files < <(grep -o '"file": *"[^"]*"' "$DB/compile_commands.json" |
    sed 's/"file": *"\(.*\)"/\1/' | grep -E "^$ROOT/src/" | sort -u)
fi

# GCC-only warning flags in the commands are unknown to clang; they are not findings.
printf '%s\n' "${files[@]}" |
  xargs -P "$JOBS" -n 1 clang-tidy --quiet -p "$DB" --warnings-as-errors='*' \
    --extra-arg=-Wno-unknown-warning-option
