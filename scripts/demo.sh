#!/usr/bin/env bash
# Installs what is missing, builds the program and processes the sample package in examples/
# offline, then shows where the result is.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${CENLU_BUILD_DIR:-$ROOT/build}

"$ROOT/scripts/setup-deps.sh"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCENLU_GUI="${CENLU_GUI:-ON}" >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target cenlu

OUT=$(mktemp -d "${TMPDIR:-/tmp}/cenlu-demo.XXXXXX")
export CENLU_WORK_DIR=$OUT/work CENLU_SETTINGS=$OUT/senlu.ini
mkdir -p "$CENLU_WORK_DIR"

echo "== cenlu process examples/样品数据包.csv =="
"$BUILD/cenlu" process "$ROOT/examples/样品数据包.csv" --out "$OUT" --name 演示结果
echo
echo "Result package: $OUT/演示结果.csv"
echo "Picture folder: $OUT/演示结果/"
ls "$OUT/演示结果"
