#!/usr/bin/env bash
# Time from starting the desktop program to its main window on the display, on Linux and
# under Wine, on one virtual X display:
#   bench/bench_gui_startup.sh LINUX_BUILD_DIR WINDOWS_STAGE_DIR [RUNS]
# LINUX_BUILD_DIR holds src/ui/cenlu-gui; WINDOWS_STAGE_DIR is the folder of the Windows zip
# (build-win/dist/cenlu-<version>-win64). Prints each run and the median of each.
set -euo pipefail
if [[ "${1:-}" != "--inside" ]]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" --inside "$@"
fi
shift
LINUX=$(realpath "$1")/src/ui/cenlu-gui
STAGE=$(realpath "$2")
RUNS=${3:-5}
# shellcheck source=gui_bench.sh
source "$(dirname "${BASH_SOURCE[0]}")/gui_bench.sh"
# The program's folders in the temporary folder, on both systems.
export CENLU_WORK_DIR=$TMP/work CENLU_SETTINGS=$TMP/senlu.ini CENLU_CONFIG=$TMP/cenlu.ini
start_wine

one_run() { # command...  -> milliseconds until the main window is visible
  local start window ms
  start=$(now_ms)
  "$@" </dev/null >/dev/null 2>&1 &
  local pid=$!
  window=$(find_window "$TITLE")
  ms=$(($(now_ms) - start))
  xdotool windowclose "$window" 2>/dev/null || true
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  wait_main_window_gone
  echo "$ms"
}

for system in linux wine; do
  times=()
  for _ in $(seq 1 "$RUNS"); do
    if [[ $system == linux ]]; then
      t=$(QT_QPA_PLATFORM=xcb CENLU_WORK_DIR=$CENLU_WORK_DIR one_run "$LINUX")
    else
      t=$(CENLU_WORK_DIR=$(winpath "$TMP/work") CENLU_SETTINGS=$(winpath "$TMP/senlu.ini") \
        CENLU_CONFIG=$(winpath "$TMP/cenlu.ini") one_run wine "$STAGE/cenlu-gui.exe")
    fi
    times+=("$t")
    echo "$system: ${t} ms" >&2
  done
  echo "$system median of $RUNS: $(printf '%s\n' "${times[@]}" | median) ms"
done
