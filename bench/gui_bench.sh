# shellcheck shell=bash
# Sourced by the desktop program's benchmarks once they run inside xvfb-run: the main window's
# title, a temporary folder (TMP, removed at the end), Wine's quiet settings with a prefix of
# its own, and the helpers below.
TITLE="岑鹭成人用品宝贝复制数据包处理工具"
TMP=$(mktemp -d)
export LC_ALL=C.UTF-8 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEPREFIX=${WINEPREFIX:-$TMP/wine}
# At the end: the picture server (SERVER, when a benchmark started one), Wine and TMP go.
gui_bench_end() {
  [[ -z "${SERVER:-}" ]] || kill "$SERVER" 2>/dev/null || true
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$TMP"
}
trap gui_bench_end EXIT

# Makes the prefix ready and keeps its server for the runs. With "unmanaged", Wine's windows
# do without a window manager: the display has none, and Wine would wait up to two seconds
# for one at every window it hides, which no Windows desktop does.
start_wine() { # [unmanaged]
  wineboot -i </dev/null >/dev/null 2>&1
  if [[ "${1:-}" == unmanaged ]]; then
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f </dev/null \
      >/dev/null 2>&1
  fi
  wineserver -w
  wineserver -p 60 </dev/null >/dev/null 2>&1 || true
}

# The first visible window of that title, within 120 s.
find_window() { # title
  local window="" until=$((SECONDS + 120))
  # Polled: a window Wine makes and drops while starting can end one search with an X error.
  while [[ -z "$window" ]] && ((SECONDS < until)); do
    window=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1) || true
  done
  [[ -n "$window" ]] || { echo "no window \"$1\" within 120 s" >&2; exit 1; }
  echo "$window"
}

# Waits until no main window of an earlier run is left.
wait_main_window_gone() {
  while xdotool search --onlyvisible --name "^$TITLE\$" >/dev/null 2>&1; do sleep 0.1; done
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
winpath() { local p=${1//\//\\}; echo "Z:$p"; }  # Windows reads the folders through Z:
