#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through CTest.
#   scripts/test.sh            GUI on (default)
#   CENLU_GUI=OFF scripts/test.sh   proves that nothing outside src/ui needs Qt
#   CENLU_WINDOWS=OFF scripts/test.sh   skips the Windows pass (cenlu.exe and the test
#                                       programs cross-built and run under Wine)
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
status=0
ctest --output-on-failure -j "$(nproc)" --timeout 600 || status=$?

if [[ "${CENLU_WINDOWS:-ON}" != "OFF" ]]; then
  "$ROOT/scripts/build-windows.sh" --tests || status=$?
fi
exit "$status"
