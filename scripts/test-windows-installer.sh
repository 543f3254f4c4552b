#!/usr/bin/env bash
# The Windows installer as a user meets it, under Wine in a prefix of its own:
#   scripts/test-windows-installer.sh dist/cenlu-<version>-setup.exe OUTDIR
# installs silently into a folder whose name has Chinese characters and spaces, checks the
# files, shortcuts and the apps-list entry, starts the installed cenlu-gui.exe on a virtual X
# display with Qt's windows platform, finds its main window by title and saves a screenshot
# (OUTDIR/installed-main-window.png), then uninstalls and checks that the program is gone
# while the user's work folder and settings stay. Prints how long the window took to appear.
set -euo pipefail
TITLE="岑鹭成人用品宝贝复制数据包处理工具"
PRODUCT="岑鹭数据包处理工具"
log() { echo "test-windows-installer: $*" >&2; }
fail() {
  log "FAILED: $*"
  exit 1
}

if [[ "${1:-}" != "--inside" ]]; then
  SETUP=$(realpath "$1")
  OUT=$(realpath -m "$2")
  for tool in xvfb-run xdotool import; do
    command -v "$tool" >/dev/null && continue
    export DEBIAN_FRONTEND=noninteractive
    SUDO=""
    [[ $(id -u) -ne 0 ]] && SUDO="sudo"
    $SUDO apt-get install -y -qq --no-install-recommends xvfb xauth xdotool imagemagick >/dev/null
    break
  done
  mkdir -p "$OUT"
  # A virtual display of its own; the rest runs inside it.
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" --inside "$SETUP" "$OUT"
fi
SETUP=$2
OUT=$3

TMP=$(mktemp -d)
# Everything Wine writes stays in the temporary folder: the prefix, and the home folder that
# its Desktop and Start menu would otherwise be linked to. winemenubuilder is off, so no
# menu entries appear on this machine.
export HOME=$TMP/home WINEPREFIX=$TMP/wine WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export LC_ALL=C.UTF-8
mkdir -p "$HOME"
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$TMP"
}
trap cleanup EXIT

log "creating a new Wine prefix"
wineboot -i </dev/null >/dev/null 2>&1
wineserver -w
[[ -f "$WINEPREFIX/system.reg" ]] || fail "no Wine prefix"
USERDIR=$(find "$WINEPREFIX/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -n1)

# --- install, silently, into a folder with Chinese characters and spaces --------------------
INSTALL_WIN='C:\岑鹭 测试\程序 目录'
INSTALL="$WINEPREFIX/drive_c/岑鹭 测试/程序 目录"
KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\cenlu'
# The folder of an earlier install is the installer's default, so the folder is given there:
# a /D= path with spaces cannot pass through Wine's command line unquoted.
wine reg add "$KEY" /v InstallLocation /d "$INSTALL_WIN" /f </dev/null >/dev/null 2>&1
wine "$SETUP" /S </dev/null >/dev/null 2>&1 || fail "the installer failed"
wineserver -w
for f in cenlu-gui.exe cenlu.exe uninstall.exe platforms/qwindows.dll styles/qwindowsvistastyle.dll \
  translations/qtbase_zh_CN.qm Qt6Core.dll Qt6Widgets.dll libvips-42.dll libcurl.dll \
  libmariadb.dll 使用说明/使用说明.html; do
  [[ -f "$INSTALL/$f" ]] || fail "not installed: $f"
done
# Wine links the desktop folder to the home folder.
SHORTCUTS=("$USERDIR/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/$PRODUCT.lnk"
  "$USERDIR/Desktop/$PRODUCT.lnk")
for f in "${SHORTCUTS[@]}"; do [[ -f "$f" ]] || fail "no shortcut $f"; done
wine reg query "$KEY" /v UninstallString </dev/null >/dev/null 2>&1 || fail "no apps-list entry"
log "installed into $INSTALL_WIN with both shortcuts and the apps-list entry"

# --- start the installed program and find its main window ---------------------------------
start=$(date +%s%N)
(cd "$INSTALL" && exec wine ./cenlu-gui.exe </dev/null >"$TMP/gui.log" 2>&1) &
# Ended below through wineserver; not a job of this shell's, so its end is not reported.
disown $!
# Polled: a window Wine makes and drops while starting can end one search with an X error.
window=""
for _ in $(seq 1 900); do
  window=$(xdotool search --onlyvisible --name "^$TITLE\$" 2>/dev/null | head -n1) || true
  [[ -n "$window" ]] && break
  sleep 0.2
done
[[ -n "$window" ]] || fail "the main window did not appear"
ms=$((($(date +%s%N) - start) / 1000000))
log "main window after $((ms / 1000)).$(printf %03d $((ms % 1000))) s"
# The window is shown before its first paint is on the display: wait until the picture of
# the window is more than a blank area.
for _ in $(seq 1 100); do
  import -window "$window" "$OUT/installed-main-window.png" 2>/dev/null || true
  colours=$(identify -format '%k' "$OUT/installed-main-window.png" 2>/dev/null || echo 0)
  ((colours > 16)) && break
  sleep 0.2
done
((colours > 16)) || fail "the main window shows nothing"
log "screenshot $OUT/installed-main-window.png ($(identify -format '%wx%h' "$OUT/installed-main-window.png"), $colours colours)"
wineserver -k >/dev/null 2>&1 || true
wineserver -w

# --- uninstall: the program goes, the user's work and settings stay ------------------------
mkdir -p "$USERDIR/岑鹭数据包"
echo kept >"$USERDIR/岑鹭数据包/我的数据包.csv"
echo kept >"$USERDIR/senlu.ini"
wine "$INSTALL/uninstall.exe" /S </dev/null >/dev/null 2>&1 || fail "the uninstaller failed"
wineserver -w
[[ ! -e "$INSTALL" ]] || fail "left after uninstalling: $(find "$INSTALL" | head -n5)"
for f in "${SHORTCUTS[@]}"; do [[ ! -e "$f" ]] || fail "shortcut left after uninstalling: $f"; done
if wine reg query "$KEY" </dev/null >/dev/null 2>&1; then fail "the apps-list entry is left"; fi
[[ -f "$USERDIR/岑鹭数据包/我的数据包.csv" && -f "$USERDIR/senlu.ini" ]] ||
  fail "uninstalling removed the user's work folder or settings"
log "uninstalled: program, shortcuts and entry gone; work folder and settings kept"
