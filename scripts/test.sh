#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through CTest.
#   scripts/test.sh            GUI on (default)
#   CENLU_GUI=OFF scripts/test.sh   proves that nothing outside src/ui needs Qt
#   CENLU_SANITIZERS=OFF scripts/test.sh   only the normal build (no sanitizer builds, no fuzzing)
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

# A repeated run rebuilds only what changed: the five builds (normal, Windows, two sanitizers,
# fuzzing) go through ccache when it is there.
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER:-ccache}
  export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$ROOT")}
fi

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCENLU_GUI="$GUI" \
  -DCENLU_WERROR="$WERROR" >/dev/null
cmake --build "$BUILD" -j "$(nproc)"

# Real servers for the database and update tests.
# shellcheck source=services.sh
source "$ROOT/scripts/services.sh"
trap stop_services EXIT
start_services

export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1
status=0
(cd "$BUILD" && ctest --output-on-failure -j "$(nproc)" --timeout 600) || status=1
report() { echo "test.sh: $1: $2" >&2; }
report "normal build" "$([[ $status == 0 ]] && echo passed || echo FAILED)"

# The Windows pass (cross-built, run under Wine), reported on its own.
if [[ "${CENLU_WINDOWS:-ON}" != "OFF" ]]; then
  if "$ROOT/scripts/build-windows.sh" --tests; then
    report "Windows pass" passed
  else
    report "Windows pass" FAILED
    status=1
  fi
fi

# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer, reported on its own.
# The Qt program's tests are left out (CENLU_GUI=OFF): see the README.
if [[ "${CENLU_SANITIZERS:-ON}" == "ON" ]]; then
  ASAN_BUILD=${CENLU_ASAN_BUILD_DIR:-$ROOT/build-asan}
  cmake -S "$ROOT" -B "$ASAN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCENLU_GUI=OFF \
    -DCENLU_BENCH=OFF -DCENLU_SANITIZE=address,undefined >/dev/null
  cmake --build "$ASAN_BUILD" -j "$(nproc)"
  # intercept_memmem=0: the checker would read the whole rest of the text on every search,
  # which turns the linear scans of long descriptions quadratic under test.
  if (cd "$ASAN_BUILD" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_memmem=0 \
      UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j "$(nproc)" --timeout 900); then
    report "address+undefined sanitizer build" passed
  else
    report "address+undefined sanitizer build" FAILED
    status=1
  fi

  # ThreadSanitizer over the concurrency tests: the download pool, the row workers and the
  # copier's items in flight. libvips, glib, the codecs and the test server's cpp-httplib are
  # not built for it; tests/tsan.supp keeps their inner workings out of the reports. The
  # desktop program's test (ConcurrentGui) needs Qt, which is not built for it either.
  TSAN_BUILD=${CENLU_TSAN_BUILD_DIR:-$ROOT/build-tsan}
  cmake -S "$ROOT" -B "$TSAN_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCENLU_GUI=OFF \
    -DCENLU_BENCH=OFF -DCENLU_SANITIZE=thread >/dev/null
  cmake --build "$TSAN_BUILD" -j "$(nproc)" \
    --target ${CENLU_TSAN_TARGETS:-cenlu_platform_tests cenlu_net_tests cenlu_core_tests cenlu_copy_tests}
  if (cd "$TSAN_BUILD" &&
      TSAN_OPTIONS="halt_on_error=1 suppressions=$ROOT/tests/tsan.supp" ctest --output-on-failure \
        -j "$(nproc)" --timeout 900 -R "${CENLU_TSAN_TESTS:-^Concurrent}" --no-tests=ignore); then
    report "thread sanitizer build (concurrency tests)" passed
  else
    report "thread sanitizer build (concurrency tests)" FAILED
    status=1
  fi

  # Every fuzz target for a short run, so that none of them rots.
  if "$ROOT/scripts/fuzz.sh" "" "${CENLU_FUZZ_SECONDS:-30}"; then
    report "fuzz smoke run" passed
  else
    report "fuzz smoke run" FAILED
    status=1
  fi
fi
exit $status
