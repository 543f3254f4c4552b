#!/usr/bin/env bash
# Installs what is missing, builds the program and shows the round trip offline: the sample
# package in examples/ is processed as a first step (its web pictures are served from
# examples/ on 127.0.0.1), then an exported package as a third step.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${CENLU_BUILD_DIR:-$ROOT/build}

"$ROOT/scripts/setup-deps.sh"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCENLU_GUI="${CENLU_GUI:-ON}" >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target cenlu

OUT=$(mktemp -d "${TMPDIR:-/tmp}/cenlu-demo.XXXXXX")
export CENLU_WORK_DIR=$OUT/work CENLU_SETTINGS=$OUT/senlu.ini CENLU_CONFIG=$OUT/cenlu.ini
mkdir -p "$CENLU_WORK_DIR"

# The marketplace's picture host is played by a local web server over examples/.
# shellcheck source=example-server.sh
source "$ROOT/scripts/example-server.sh"
start_example_server "$OUT/server.log"
trap 'kill $SERVER 2>/dev/null || true' EXIT

echo "== Step 1: cenlu process examples/样品数据包.csv =="
"$BUILD/cenlu" process "$ROOT/examples/样品数据包.csv" --out "$OUT" --name 第一步结果
echo
echo "== Step 3: cenlu process examples/已上传数据包.csv (an export after the upload) =="
"$BUILD/cenlu" process "$ROOT/examples/已上传数据包.csv" --out "$OUT" --name 第三步结果
echo
echo "Main pictures chosen in step 3 (新图片 of each row):"
iconv -f UTF-16LE -t UTF-8 "$OUT/第三步结果.csv" | tail -n +4 | awk -F'\t' '{print "  " $29}'
echo
echo "Result packages:"
echo "  $OUT/第一步结果.csv  (pictures in $OUT/第一步结果/)"
echo "  $OUT/第三步结果.csv  (pictures in $OUT/第三步结果/)"
