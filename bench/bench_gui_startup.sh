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
TITLE="岑鹭成人用品宝贝复制数据包处理工具"
TMP=$(mktemp -d)
export LC_ALL=C.UTF-8 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEPREFIX=${WINEPREFIX:-$TMP/wine}
# The program's folders in the temporary folder, on both systems (Windows reads Z:).
export CENLU_WORK_DIR=$TMP/work CENLU_SETTINGS=$TMP/senlu.ini CENLU_CONFIG=$TMP/cenlu.ini
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$TMP"' EXIT
wineboot -i </dev/null >/dev/null 2>&1
wineserver -w
wineserver -p 60 </dev/null >/dev/null 2>&1 || true

one_run() { # command...  -> milliseconds until the main window is visible
  local start window ms
  start=$(date +%s%N)
  "$@" </dev/null >/dev/null 2>&1 &
  local pid=$!
  # Polled: a window Wine makes and drops while starting can end one search with an X error.
  window=""
  local until=$((SECONDS + 120))
  while [[ -z "$window" ]] && ((SECONDS < until)); do
    window=$(xdotool search --onlyvisible --name "^$TITLE\$" 2>/dev/null | head -n1) || true
  done
  [[ -n "$window" ]] || { echo "no main window within 120 s" >&2; exit 1; }
  ms=$((($(date +%s%N) - start) / 1000000))
  xdotool windowclose "$window" 2>/dev/null || true
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  # The next run starts only when no window of this one is left.
  while xdotool search --onlyvisible --name "^$TITLE\$" >/dev/null 2>&1; do sleep 0.1; done
  echo "$ms"
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

for system in linux wine; do
  times=()
  for _ in $(seq 1 "$RUNS"); do
    if [[ $system == linux ]]; then
      t=$(QT_QPA_PLATFORM=xcb CENLU_WORK_DIR=$CENLU_WORK_DIR one_run "$LINUX")
    else
      # Windows reads the temporary folders through drive Z:.
      t=$(CENLU_WORK_DIR="Z:${TMP//\//\\}\\work" CENLU_SETTINGS="Z:${TMP//\//\\}\\senlu.ini" \
        CENLU_CONFIG="Z:${TMP//\//\\}\\cenlu.ini" one_run wine "$STAGE/cenlu-gui.exe")
    fi
    times+=("$t")
    echo "$system: ${t} ms" >&2
  done
  echo "$system median of $RUNS: $(printf '%s\n' "${times[@]}" | median) ms"
done
