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

# Each pass is timed and reported as it ends and again in the summary at the end.
SUMMARY=()
status=0
report() { # name result seconds
  local line
  line=$(printf '%-46s %-7s %4d:%02d' "$1" "$2" $(($3 / 60)) $(($3 % 60)))
  echo "test.sh: $line" >&2
  SUMMARY+=("$line")
}
run_pass() { # name command...
  local name=$1 start=$SECONDS
  shift
  if "$@"; then
    report "$name" passed $((SECONDS - start))
  else
    report "$name" FAILED $((SECONDS - start))
    status=1
  fi
}
summary() {
  {
    echo "test.sh: summary"
    local line
    for line in "${SUMMARY[@]}"; do echo "  $line"; done
    printf '  %-46s %-7s %4d:%02d\n' "all" "$([[ $status == 0 ]] && echo passed || echo FAILED)" \
      $((SECONDS / 60)) $((SECONDS % 60))
  } >&2
}
trap summary EXIT

build_normal() {
  "$ROOT/scripts/setup-deps.sh" || return 1
  # A repeated run rebuilds only what changed: the five builds (normal, Windows, two
  # sanitizers, fuzzing) go through ccache when it is there.
  if command -v ccache >/dev/null; then
    export CMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER:-ccache}
    export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}
    export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$ROOT")}
  fi
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCENLU_GUI="$GUI" \
    -DCENLU_WERROR="$WERROR" >/dev/null || return 1
  cmake --build "$BUILD" -j "$(nproc)"
}
run_pass "set-up and normal build" build_normal
[[ $status == 0 ]] || exit 1

# Real servers for the database and update tests.
# shellcheck source=services.sh
source "$ROOT/scripts/services.sh"
trap 'stop_services; summary' EXIT
start_services

export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1
normal_tests() { (cd "$BUILD" && ctest --output-on-failure -j "$(nproc)" --timeout 600); }
run_pass "normal build tests" normal_tests

# The Windows pass (cross-built, run under Wine), reported on its own.
if [[ "${CENLU_WINDOWS:-ON}" != "OFF" ]]; then
  run_pass "Windows pass (build and tests under Wine)" "$ROOT/scripts/build-windows.sh" --tests
fi

# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer, reported on its own.
# The Qt program's tests are left out (CENLU_GUI=OFF): see the README.
asan_pass() {
  local dir=${CENLU_ASAN_BUILD_DIR:-$ROOT/build-asan}
  cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCENLU_GUI=OFF \
    -DCENLU_BENCH=OFF -DCENLU_SANITIZE=address,undefined >/dev/null || return 1
  cmake --build "$dir" -j "$(nproc)" || return 1
  # intercept_memmem=0: the checker would read the whole rest of the text on every search,
  # which turns the linear scans of long descriptions quadratic under test.
  (cd "$dir" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_memmem=0 \
    UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j "$(nproc)" --timeout 900)
}

# ThreadSanitizer over the concurrency tests: the download pool, the row workers and the
# copier's items in flight. libvips, glib, the codecs and the test server's cpp-httplib are
# not built for it; tests/tsan.supp keeps their inner workings out of the reports. The
# desktop program's test (ConcurrentGui) needs Qt, which is not built for it either.
tsan_pass() {
  local dir=${CENLU_TSAN_BUILD_DIR:-$ROOT/build-tsan}
  cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCENLU_GUI=OFF \
    -DCENLU_BENCH=OFF -DCENLU_SANITIZE=thread >/dev/null || return 1
  # shellcheck disable=SC2086 # the target list is split on purpose
  cmake --build "$dir" -j "$(nproc)" \
    --target ${CENLU_TSAN_TARGETS:-cenlu_platform_tests cenlu_net_tests cenlu_core_tests cenlu_copy_tests} ||
    return 1
  (cd "$dir" && TSAN_OPTIONS="halt_on_error=1 suppressions=$ROOT/tests/tsan.supp" \
    ctest --output-on-failure -j "$(nproc)" --timeout 900 -R "${CENLU_TSAN_TESTS:-^Concurrent}" \
    --no-tests=ignore)
}

if [[ "${CENLU_SANITIZERS:-ON}" == "ON" ]]; then
  run_pass "address+undefined sanitizer build" asan_pass
  run_pass "thread sanitizer build (concurrency tests)" tsan_pass
  # Every fuzz target for a short run, so that none of them rots.
  run_pass "fuzz smoke run" "$ROOT/scripts/fuzz.sh" "" "${CENLU_FUZZ_SECONDS:-30}"
fi
exit $status
