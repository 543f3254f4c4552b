#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through CTest.
#   scripts/test.sh            GUI on (default)
#   CENLU_GUI=OFF scripts/test.sh   proves that nothing outside src/ui needs Qt
# Warnings are errors here (CENLU_WERROR=ON), so CI and every full local run keep the build
# warning-free; CENLU_WERROR=OFF scripts/test.sh tries a new compiler without stopping.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${CENLU_BUILD_DIR:-$ROOT/build}
GUI=${CENLU_GUI:-ON}
WERROR=${CENLU_WERROR:-ON}

"$ROOT/scripts/setup-deps.sh"

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCENLU_GUI="$GUI" \
  -DCENLU_WERROR="$WERROR" >/dev/null
cmake --build "$BUILD" -j "$(nproc)"

# Real servers for the database and update tests.
# shellcheck source=services.sh
source "$ROOT/scripts/services.sh"
trap stop_services EXIT
start_services

export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1
cd "$BUILD"
ctest --output-on-failure -j "$(nproc)" --timeout 600
