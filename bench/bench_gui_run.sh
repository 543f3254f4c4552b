#!/usr/bin/env bash
# The sample package (examples/样品数据包.csv, a first step) processed by the desktop program
# beside the command line, on Linux and under Wine, on one virtual X display; the pictures
# come from a local server over examples/:
#   bench/bench_gui_run.sh LINUX_BUILD_DIR WINDOWS_STAGE_DIR [RUNS]
# LINUX_BUILD_DIR holds cenlu and src/ui/cenlu-gui; WINDOWS_STAGE_DIR is the folder of the
# Windows zip (build-win/dist/cenlu-<version>-win64).
# The command line's figure is its whole process, start and end included. The window's is
# the time from pressing Enter in the settings window (确定) to the package under its name,
# with the path typed into the CSV box and 开始处理 clicked as a seller does.
# Prints each run and the median of each.
set -euo pipefail
if [[ "${1:-}" != "--inside" ]]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" --inside "$@"
fi
shift
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
LINUX_CLI=$(realpath "$1")/cenlu
LINUX_GUI=$(realpath "$1")/src/ui/cenlu-gui
STAGE=$(realpath "$2")
RUNS=${3:-5}
# shellcheck source=gui_bench.sh
source "$ROOT/bench/gui_bench.sh"
export CENLU_CONFIG=$TMP/cenlu.ini CENLU_SETTINGS=$TMP/senlu.ini
# shellcheck source=../scripts/example-server.sh
source "$ROOT/scripts/example-server.sh"
start_example_server "$TMP/server.log"
start_wine unmanaged

# The package under a name that the keyboard types the same on both systems; its picture
# folder carries the same name.
mkdir -p "$TMP/in"
cp "$ROOT/examples/样品数据包.csv" "$TMP/in/sample.csv"
cp -r "$ROOT/examples/样品数据包" "$TMP/in/sample"

cli_run() { # system run -> milliseconds of the whole process
  local out=$TMP/cli-$1-$2 start
  mkdir -p "$out"
  start=$(now_ms)
  if [[ $1 == linux ]]; then
    CENLU_WORK_DIR=$out/work "$LINUX_CLI" process "$TMP/in/sample.csv" --out "$out" \
      --name result >/dev/null 2>&1
  else
    CENLU_WORK_DIR=$(winpath "$out/work") CENLU_CONFIG=$(winpath "$CENLU_CONFIG") \
      CENLU_SETTINGS=$(winpath "$CENLU_SETTINGS") wine "$STAGE/cenlu.exe" process \
      "$(winpath "$TMP/in/sample.csv")" --out "$(winpath "$out")" --name result >/dev/null 2>&1
  fi
  [[ -f $out/result.csv ]] || { echo "the command line wrote no package" >&2; exit 1; }
  echo $(($(now_ms) - start))
}

gui_run() { # system run -> milliseconds from 确定 to the package under its name
  local work=$TMP/gui-$1-$2 main settings start ms pid csv
  mkdir -p "$work"
  if [[ $1 == linux ]]; then
    csv=$TMP/in/sample.csv
    QT_QPA_PLATFORM=xcb CENLU_WORK_DIR=$work "$LINUX_GUI" </dev/null >/dev/null 2>&1 &
  else
    csv=$(winpath "$TMP/in/sample.csv")
    CENLU_WORK_DIR=$(winpath "$work") CENLU_CONFIG=$(winpath "$CENLU_CONFIG") \
      CENLU_SETTINGS=$(winpath "$CENLU_SETTINGS") wine "$STAGE/cenlu-gui.exe" \
      </dev/null >/dev/null 2>&1 &
  fi
  pid=$!
  main=$(find_window "$TITLE")
  # A click into the CSV box; the display has no window manager, so the keyboard is given to
  # the window directly.
  xdotool mousemove --window "$main" 440 192 click 1
  xdotool windowfocus --sync "$main" >/dev/null 2>&1 || true
  xdotool type --delay 5 "$csv"
  xdotool mousemove --window "$main" 450 360 click 1 # 开始处理
  settings=$(find_window "设置")
  start=$(now_ms)
  xdotool key --window "$settings" Return
  local until=$((SECONDS + 120))
  while ! compgen -G "$work/*.csv" >/dev/null && ((SECONDS < until)); do :; done
  ms=$(($(now_ms) - start))
  if ! compgen -G "$work/*.csv" >/dev/null; then
    import -window root "${TMPDIR:-/tmp}/bench-gui-run-failed.png" 2>/dev/null || true
    echo "the window wrote no package (screen: ${TMPDIR:-/tmp}/bench-gui-run-failed.png)" >&2
    exit 1
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  wait_main_window_gone
  echo "$ms"
}

for system in ${CENLU_BENCH_SYSTEMS:-linux wine}; do
  for front in cli gui; do
    times=()
    for run in $(seq 1 "$RUNS"); do
      t=$("${front}_run" "$system" "$run")
      times+=("$t")
      echo "$system $front: ${t} ms" >&2
    done
    echo "$system $front median of $RUNS: $(printf '%s\n' "${times[@]}" | median) ms"
  done
done
