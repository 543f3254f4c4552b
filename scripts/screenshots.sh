#!/usr/bin/env bash
# Makes the user guide's pictures (docs/images/*.png) from the program's real windows, so
# they show what the current program shows: builds cenlu-screenshots when needed and runs it
# under Xvfb on Qt's xcb platform, on the sample packages in examples/ (step 1, then the
# export after the upload as step 3). Their web pictures come from a local server on
# 127.0.0.1; nothing is opened in a browser and no marketplace or product server is asked.
#   scripts/screenshots.sh [IMAGES_DIR]     (default docs/images)
# CENLU_BUILD_DIR picks the build folder (default: build).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${CENLU_BUILD_DIR:-$ROOT/build}
IMAGES=$(realpath -m "${1:-$ROOT/docs/images}")

"$ROOT/scripts/setup-deps.sh"
if command -v ccache >/dev/null; then
  export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}
fi
if [[ ! -f "$BUILD/build.ninja" ]]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD" -j "$(nproc)" --target cenlu-screenshots
PROGRAM=$BUILD/tools/screenshots/cenlu-screenshots

# The pictures show the working folder and the package paths: a fixed place keeps them the
# same from one run to the next. It is emptied first and removed at the end.
BASE=/tmp/cenlu-screenshots
exec 9>"/tmp/cenlu-screenshots.lock"
flock 9  # one run at a time owns that folder
rm -rf "$BASE"
mkdir -p "$BASE/岑鹭数据包"
export CENLU_WORK_DIR=$BASE/岑鹭数据包 CENLU_SETTINGS=$BASE/senlu.ini CENLU_CONFIG=$BASE/cenlu.ini
# Only the windows' own pictures and the chosen font decide the look.
unset QT_STYLE_OVERRIDE QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_FONT_DPI
export QT_QPA_PLATFORM=xcb QT_AUTO_SCREEN_SCALE_FACTOR=0 LANG=C.UTF-8 LC_ALL=C.UTF-8

# The marketplace's picture host is played by a local web server over examples/.
# shellcheck source=example-server.sh
source "$ROOT/scripts/example-server.sh"
start_example_server "$BASE/server.log"
trap 'kill $SERVER 2>/dev/null || true; rm -rf "$BASE"' EXIT

# The samples are copied so the paths in the pictures read like a seller's own folder.
cp -r "$ROOT/examples/样品数据包.csv" "$ROOT/examples/样品数据包" "$ROOT/examples/已上传数据包.csv" \
  "$BASE/岑鹭数据包/"
mkdir -p "$IMAGES"
xvfb-run -a -s "-screen 0 1280x1024x24" "$PROGRAM" "$IMAGES" \
  "$BASE/岑鹭数据包/样品数据包.csv" "$BASE/岑鹭数据包/已上传数据包.csv"
