#!/usr/bin/env bash
# Runs a cross-built Windows program under Wine for the tests: quiet, headless, with the
# dependency DLLs, Qt's (its plugins are found from them) and the bcryptprimitives.dll
# stand-in that Wine 8 lacks on its DLL path.
set -euo pipefail
DEPS=${CENLU_WIN_DEPS:-$HOME/.cache/cenlu-win-deps}
export WINEPREFIX=${WINEPREFIX:-$DEPS/wine}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer dialogs when the prefix is created.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
windows_path() { local p=${1//\//\\}; echo "Z:$p"; }
gcc_dir=$(ls -d /usr/lib/gcc/x86_64-w64-mingw32/*-posix | head -n1)
WINEPATH="$(windows_path "$DEPS/qt/bin");$(windows_path "$DEPS/prefix/bin");$(windows_path "$DEPS/shim")"
WINEPATH+=";$(windows_path "$gcc_dir");$(windows_path /usr/x86_64-w64-mingw32/lib)"
export WINEPATH

# --init: creates the prefix (registry, fonts, system folders) and waits until it is whole.
# Called once before test programs run side by side; every later call reuses the prefix.
if [[ "${1:-}" == "--init" ]]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
    echo "wine-run: creating the Wine prefix $WINEPREFIX" >&2
  fi
  wineboot -i </dev/null >/dev/null 2>&1
  wineserver -w
  # The first program run in a new prefix still writes the registry: one finished run
  # leaves nothing for the parallel ones to create.
  wine cmd /c exit </dev/null >/dev/null 2>&1
  # A test program that crashes ends with its backtrace instead of waiting on a crash window
  # that nobody closes.
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
    </dev/null >/dev/null 2>&1
  wineserver -w
  [[ -f "$WINEPREFIX/system.reg" ]] || { echo "wine-run: no prefix at $WINEPREFIX" >&2; exit 1; }
  wineserver -p 60 </dev/null >/dev/null 2>&1 || true
  exit 0
fi
# Test programs start one after another: a server kept for a minute saves Wine's start-up.
wineserver -p 60 </dev/null >/dev/null 2>&1 || true
# The output goes through a file: Wine's helper processes (and anything the test starts
# detached) inherit the descriptors, and a pipe they hold open keeps CTest waiting after the
# test program itself has ended.
out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
wine "$@" >"$out" 2>&1 || status=$?
cat "$out"
# Wine reports a crash (an unhandled exception in any of the program's threads) yet may end the
# program with status 0: such a run fails.
if grep -aq -e '^wine: Unhandled' -e '^wine: Call from .* to unimplemented function' "$out"; then
  echo "wine-run: the program crashed" >&2
  [[ $status != 0 ]] || status=1
fi
exit "$status"
