#!/usr/bin/env bash
# Cross-builds cenlu.exe and cenlu-gui.exe for 64-bit Windows on Debian 12 and writes
# dist/cenlu-<version>-win64.zip (both programs, the DLLs and Qt plugins they need, the guide)
# and dist/cenlu-<version>-setup.exe (the same, as a per-user installer).
#
#   scripts/build-windows.sh            dependencies (cached), the programs, zip and installer
#   scripts/build-windows.sh --tests    also builds the test programs and runs them under Wine
#
# Dependencies that Debian does not ship for Windows are built once into
# ${CENLU_WIN_DEPS:-$HOME/.cache/cenlu-win-deps}; a second run only builds the project.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
DEPS=${CENLU_WIN_DEPS:-$HOME/.cache/cenlu-win-deps}
BUILD=${CENLU_WIN_BUILD_DIR:-$ROOT/build-win}
JOBS=${CENLU_JOBS:-$(nproc)}
VIPS_VERSION=1.0.4 # npm packages @img/sharp-libvips-*: libvips 8.15.3
TRIPLE=x86_64-w64-mingw32
RUN_TESTS=OFF
[[ "${1:-}" == "--tests" ]] && RUN_TESTS=ON
export CENLU_WIN_DEPS=$DEPS

log() { echo "build-windows: $*" >&2; }
SUDO=""
[[ $(id -u) -ne 0 ]] && SUDO="sudo"

# --- Debian packages ------------------------------------------------------------------------
PACKAGES=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
  binutils-mingw-w64-x86-64 libz-mingw-w64-dev wine64 wine dpkg-dev zip cmake ninja-build
  googletest libcli11-dev nasm autoconf automake libtool nsis qt6-base-dev
  qt6-translations-l10n python3)
command -v npm >/dev/null || PACKAGES+=(npm)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  log "installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq >/dev/null
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

mkdir -p "$DEPS/src" "$DEPS/prefix/include" "$DEPS/prefix/lib" "$DEPS/prefix/bin" "$DEPS/shim"
# One run at a time fills the shared folder: a second run waits here instead of building the
# same dependency into the same place.
exec 9>"$DEPS/.lock"
flock 9
TOOLCHAIN=$ROOT/cmake/mingw-w64.cmake
CROSS_ARGS=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN"
  -DCMAKE_INSTALL_PREFIX="$DEPS/prefix")

# --- Debian source packages: libcurl, PCRE2, cpp-httplib's header-only form ----------------
debian_source() { # package -> prints the unpacked folder
  local pkg=$1 dir
  dir=$(find "$DEPS/src" -maxdepth 1 -type d -name "${pkg}-[0-9]*" | head -n1)
  if [[ -z "$dir" ]]; then
    if ! grep -rqs "^Types:.*deb-src" /etc/apt/sources.list.d/ && ! grep -qs "^deb-src" /etc/apt/sources.list; then
      log "adding a deb-src entry for bookworm"
      printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm bookworm-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' |
        $SUDO tee /etc/apt/sources.list.d/cenlu-deb-src.sources >/dev/null
      $SUDO apt-get update -qq >/dev/null
    fi
    (cd "$DEPS/src" && apt-get source -qq "$pkg" >/dev/null 2>&1)
    dir=$(find "$DEPS/src" -maxdepth 1 -type d -name "${pkg}-[0-9]*" | head -n1)
  fi
  [[ -n "$dir" ]] || { log "apt-get source $pkg failed"; exit 1; }
  echo "$dir"
}

if [[ ! -f "$DEPS/prefix/lib/libpcre2-8.a" ]]; then
  src=$(debian_source pcre2)
  log "building PCRE2 from $(basename "$src")"
  cmake -S "$src" -B "$DEPS/build-pcre2" "${CROSS_ARGS[@]}" -DBUILD_SHARED_LIBS=OFF \
    -DPCRE2_BUILD_PCRE2_8=ON -DPCRE2_BUILD_PCRE2_16=OFF -DPCRE2_BUILD_PCRE2_32=OFF \
    -DPCRE2_SUPPORT_JIT=ON -DPCRE2_SUPPORT_UNICODE=ON -DPCRE2_BUILD_TESTS=OFF \
    -DPCRE2_BUILD_PCRE2GREP=OFF >/dev/null
  cmake --build "$DEPS/build-pcre2" -j "$JOBS" >/dev/null
  cmake --install "$DEPS/build-pcre2" >/dev/null
fi

if [[ ! -f "$DEPS/prefix/lib/libjpeg.a" ]]; then
  src=$(debian_source libjpeg-turbo)
  log "building libjpeg-turbo from $(basename "$src")"
  # Static, with its SIMD code (nasm): the slices are encoded by it on the rows' threads.
  cmake -S "$src" -B "$DEPS/build-jpeg" "${CROSS_ARGS[@]}" -DENABLE_SHARED=OFF \
    -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF -DREQUIRE_SIMD=ON \
    -DCMAKE_INSTALL_LIBDIR="$DEPS/prefix/lib" -DCMAKE_INSTALL_INCLUDEDIR="$DEPS/prefix/include" \
    >/dev/null
  cmake --build "$DEPS/build-jpeg" -j "$JOBS" >/dev/null
  cmake --install "$DEPS/build-jpeg" >/dev/null
fi

if [[ ! -f "$DEPS/prefix/bin/libcurl.dll" ]]; then
  src=$(debian_source curl)
  log "building libcurl (Schannel) from $(basename "$src")"
  # ENABLE_UNICODE: file names (CA file, cookie file) are passed as UTF-8, like glib's.
  cmake -S "$src" -B "$DEPS/build-curl" "${CROSS_ARGS[@]}" -DBUILD_SHARED_LIBS=ON \
    -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF \
    -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DCURL_USE_LIBPSL=OFF -DCURL_BROTLI=OFF \
    -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DCURL_ZLIB=ON -DENABLE_UNICODE=ON \
    -DCURL_DISABLE_LDAP=ON -DENABLE_MANUAL=OFF >/dev/null
  cmake --build "$DEPS/build-curl" -j "$JOBS" >/dev/null
  cmake --install "$DEPS/build-curl" >/dev/null
fi

if [[ ! -f "$DEPS/prefix/lib/libsodium.a" ]]; then
  src=$(debian_source libsodium)
  log "building libsodium from $(basename "$src")"
  # Static: the update's signature check. The source package has no configure script yet;
  # autoreconf makes it from the package's own files (autogen.sh would fetch newer helpers).
  [[ -x "$src/configure" ]] || (cd "$src" && autoreconf -fi >/dev/null 2>&1)
  rm -rf "$DEPS/build-sodium" && mkdir -p "$DEPS/build-sodium"
  (cd "$DEPS/build-sodium" &&
    "$src/configure" --host=$TRIPLE CC=$TRIPLE-gcc-posix --prefix="$DEPS/prefix" \
      --disable-shared --enable-static --disable-ssp >/dev/null &&
    make -j "$JOBS" >/dev/null && make install >/dev/null)
fi

if [[ ! -f "$DEPS/prefix/bin/libmariadb.dll" ]]; then
  src=$(debian_source mariadb)
  log "building MariaDB Connector/C (Schannel) from $(basename "$src")/libmariadb"
  # The product database's client, its libmariadb/ part only: TLS through Schannel, no tests,
  # no client tools. The authentication plugins a server asks for by default (native password,
  # ed25519, caching_sha2 and sha256) are built into the DLL, so no plugin folder travels with
  # the program; those that send the password as plain text (dialog, cleartext) are left out.
  cmake -S "$src/libmariadb" -B "$DEPS/build-mariadb" "${CROSS_ARGS[@]}" -DWITH_SSL=SCHANNEL \
    -DWITH_UNIT_TESTS=OFF -DWITH_CURL=OFF -DREMOTEIO_PLUGIN_TYPE=OFF -DWITH_EXTERNAL_ZLIB=OFF \
    -DCLIENT_PLUGIN_CLIENT_ED25519=STATIC -DCLIENT_PLUGIN_CACHING_SHA2_PASSWORD=STATIC \
    -DCLIENT_PLUGIN_SHA256_PASSWORD=STATIC -DCLIENT_PLUGIN_PVIO_SHMEM=STATIC \
    -DCLIENT_PLUGIN_DIALOG=OFF -DCLIENT_PLUGIN_MYSQL_CLEAR_PASSWORD=OFF \
    -DCLIENT_PLUGIN_MYSQL_OLD_PASSWORD=OFF -DCLIENT_PLUGIN_AUTH_GSSAPI_CLIENT=OFF >/dev/null
  cmake --build "$DEPS/build-mariadb" -j "$JOBS" --target libmariadb mariadbclient >/dev/null
  cmake --install "$DEPS/build-mariadb" --component Development >/dev/null
  cmake --install "$DEPS/build-mariadb" --component SharedLibraries >/dev/null
  # Beside the other DLLs, where the zip's DLL walk and the tests under Wine find it.
  mv "$DEPS/prefix/lib/mariadb/libmariadb.dll" "$DEPS/prefix/bin/"
fi

if [[ ! -f "$DEPS/prefix/include/httplib.h" ]]; then
  # Debian's installed httplib.h holds declarations only (the code is in its Linux library);
  # the source package has the header-only form.
  src=$(debian_source cpp-httplib)
  cp "$src/httplib.h" "$DEPS/prefix/include/httplib.h"
fi
if [[ ! -d "$DEPS/prefix/include/CLI" ]]; then
  cp -r /usr/include/CLI "$DEPS/prefix/include/CLI"
fi

if [[ ! -f "$DEPS/prefix/lib/libgtest.a" ]]; then
  log "building googletest from /usr/src/googletest"
  cmake -S /usr/src/googletest -B "$DEPS/build-gtest" "${CROSS_ARGS[@]}" -DBUILD_GMOCK=ON \
    -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=OFF >/dev/null
  cmake --build "$DEPS/build-gtest" -j "$JOBS" >/dev/null
  cmake --install "$DEPS/build-gtest" >/dev/null
fi

# --- libvips: its own Windows build (C API DLL) plus our build of its C++ binding ----------
VIPS=$DEPS/vips-$VIPS_VERSION
if [[ ! -f "$VIPS/lib/libvips-cpp.a" ]]; then
  log "fetching libvips $VIPS_VERSION for Windows (npm pack)"
  rm -rf "$VIPS" && mkdir -p "$VIPS/dl" "$VIPS/lib"
  (cd "$VIPS/dl" && npm pack --silent "@img/sharp-libvips-win32-x64@$VIPS_VERSION" \
    "@img/sharp-libvips-dev@$VIPS_VERSION" >/dev/null)
  mkdir -p "$VIPS/win" "$VIPS/dev"
  tar xzf "$VIPS"/dl/img-sharp-libvips-win32-x64-*.tgz -C "$VIPS/win"
  tar xzf "$VIPS"/dl/img-sharp-libvips-dev-*.tgz -C "$VIPS/dev"
  cp "$VIPS/win/package/lib/libvips-42.dll" "$DEPS/prefix/bin/"
  cp "$VIPS/win/package/lib/libvips.lib" "$VIPS/lib/"
  mkdir -p "$VIPS/glibconfig" && cp "$VIPS/win/package/lib/glib-2.0/include/glibconfig.h" "$VIPS/glibconfig/"
  # The shipped C++ DLL may use another C++ runtime: compile the binding with our compiler.
  objs=()
  for f in "$VIPS"/dev/package/cplusplus/*.cpp; do
    [[ $(basename "$f") == vips-operators.cpp ]] && continue # included by VImage.cpp
    o="$VIPS/lib/$(basename "$f" .cpp).o"
    $TRIPLE-g++-posix -std=c++17 -O2 -c "$f" -o "$o" -I"$VIPS/dev/package/include" \
      -I"$VIPS/dev/package/include/glib-2.0" -I"$VIPS/glibconfig" &
    objs+=("$o")
    (($(jobs -r | wc -l) >= JOBS)) && wait -n
  done
  wait
  $TRIPLE-ar rcs "$VIPS/lib/libvips-cpp.a" "${objs[@]}"
  rm -f "${objs[@]}"
fi

# --- Qt 6 for the desktop program: Debian's qtbase source, cross-built with the host's tools ----
# A build in place (the install prefix is the build folder), so only the targets the program
# and its tests need are built: Core, Gui, Widgets, Test, the windows and offscreen platform
# plugins and the windowsvista style. Everything else is switched off to keep the build short.
QT=$DEPS/qt
QT_TARGETS=(Core Gui Widgets Test EntryPointImplementation QWindowsIntegrationPlugin
  QOffscreenIntegrationPlugin QWindowsVistaStylePlugin)
if [[ ! -f "$QT/.built" ]]; then
  src=$(debian_source qt6-base)
  log "building Qt $(basename "$src") for Windows (once; about half an hour on two cores)"
  # Qt 6.4 builds its DirectWrite font database into Gui only together with Direct2D, which
  # is off here, yet the windows platform plugin refers to it whenever DirectWrite 3 is on:
  # the plugin keeps to its default, the GDI font database.
  perl -0pi -e 's/#if QT_CONFIG\(directwrite3\)\n(\s+if \(d->m_options & QWindowsIntegration::FontDatabaseDirectWrite\))/#if QT_CONFIG(directwrite3) && QT_CONFIG(direct2d)\n$1/' \
    "$src/src/plugins/platforms/windows/qwindowsintegration.cpp"
  rm -rf "$QT"
  cmake -S "$src" -B "$QT" "${CROSS_ARGS[@]}" -DCMAKE_INSTALL_PREFIX="$QT" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DQT_BUILD_BENCHMARKS=OFF -DQT_GENERATE_SBOM=OFF \
    -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF -DFEATURE_tabletevent=OFF -DFEATURE_sql=OFF \
    -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_vulkan=OFF -DFEATURE_jpeg=OFF \
    -DFEATURE_gif=OFF -DFEATURE_direct2d=OFF -DFEATURE_sessionmanager=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_pcre2=OFF \
    -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_doubleconversion=OFF \
    >"$DEPS/qt-configure.log" 2>&1 || { tail -n 40 "$DEPS/qt-configure.log"; exit 1; }
  cmake --build "$QT" -j "$JOBS" --target "${QT_TARGETS[@]}" >"$DEPS/qt-build.log" 2>&1 ||
    { tail -n 40 "$DEPS/qt-build.log"; exit 1; }
  # The object files are not needed once the libraries are linked.
  find "$QT" -name '*.obj' -delete
  touch "$QT/.built"
fi

# Qt's Chinese catalogs where Qt itself looks for them, as in an installed Qt.
mkdir -p "$QT/translations"
cp -u /usr/share/qt6/translations/qtbase_zh_CN.qm "$QT/translations/"

# --- Wine test shim: Wine 8 lacks bcryptprimitives.dll, which libvips' runtime imports -------
if [[ ! -f "$DEPS/shim/bcryptprimitives.dll" ]]; then
  cat >"$DEPS/shim/bcryptprimitives.c" <<'EOF'
#include <windows.h>
#include <bcrypt.h>
__declspec(dllexport) BOOL WINAPI ProcessPrng(PBYTE data, SIZE_T size) {
  return BCryptGenRandom(NULL, data, (ULONG)size, BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}
EOF
  $TRIPLE-gcc-posix -shared -O2 -o "$DEPS/shim/bcryptprimitives.dll" \
    "$DEPS/shim/bcryptprimitives.c" -lbcrypt -Wl,--kill-at
fi

flock -u 9

# --- the project ------------------------------------------------------------------------------
log "building cenlu.exe and cenlu-gui.exe"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCENLU_WIN_DEPS="$DEPS" -DCENLU_VIPS_DIR="$VIPS" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCENLU_GUI=ON -DCENLU_BENCH=OFF -DCENLU_TESTS="$RUN_TESTS" >/dev/null
if [[ $RUN_TESTS == ON ]]; then
  cmake --build "$BUILD" -j "$JOBS"
else
  cmake --build "$BUILD" -j "$JOBS" --target cenlu cenlu-gui
fi

# --- the zip and the installer -----------------------------------------------------------------
VERSION=$(sed -n 's/^project(cenlu VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
STAGE=$BUILD/dist/cenlu-$VERSION-win64
rm -rf "$STAGE" && mkdir -p "$STAGE/platforms" "$STAGE/styles" "$STAGE/translations"
cp "$BUILD/cenlu.exe" "$BUILD/cenlu-gui.exe" "$STAGE/"
# Qt's plugins beside the program, where Qt looks for them without a qt.conf.
cp "$QT/plugins/platforms/qwindows.dll" "$STAGE/platforms/"
cp "$QT/plugins/styles/qwindowsvistastyle.dll" "$STAGE/styles/"
# Qt's own Chinese texts (the standard buttons and dialogs); the catalogs are the same files
# on every system.
cp /usr/share/qt6/translations/qtbase_zh_CN.qm "$STAGE/translations/"
for exe in "$STAGE"/*.exe "$STAGE"/platforms/*.dll "$STAGE"/styles/*.dll; do
  $TRIPLE-strip "$exe"
done
# Every DLL the programs and plugins need, found by walking the import tables (system DLLs
# excluded).
SEARCH=("$QT/bin" "$DEPS/prefix/bin" /usr/lib/gcc/$TRIPLE/*-posix /usr/$TRIPLE/lib /usr/$TRIPLE/bin)
queue=("$STAGE"/*.exe "$STAGE"/platforms/*.dll "$STAGE"/styles/*.dll)
while ((${#queue[@]})); do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  while read -r dll; do
    [[ -e "$STAGE/$dll" ]] && continue
    for dir in "${SEARCH[@]}"; do
      if [[ -f "$dir/$dll" ]]; then
        cp "$dir/$dll" "$STAGE/$dll"
        [[ $dir == "$QT/bin" ]] && $TRIPLE-strip "$STAGE/$dll"
        queue+=("$STAGE/$dll")
        break
      fi
    done
  done < <($TRIPLE-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p')
done
# Notepad reads UTF-8 with a byte-order mark and Windows line ends on every version.
{ printf '\xEF\xBB\xBF'; sed 's/$/\r/' "$ROOT/scripts/windows-readme.txt"; } >"$STAGE/使用说明.txt"
if [[ -x "$ROOT/scripts/build-guide.sh" ]]; then
  "$ROOT/scripts/build-guide.sh" "$STAGE/使用说明"
fi
mkdir -p "$ROOT/dist"
ZIP=$ROOT/dist/cenlu-$VERSION-win64.zip
rm -f "$ZIP"
(cd "$BUILD/dist" && zip -q -r -9 -UN=UTF8 "$ZIP" "cenlu-$VERSION-win64")
log "wrote $ZIP ($(du -k "$ZIP" | cut -f1) KB)"

# The installer: what the zip holds, installed per user, with an uninstaller that removes
# exactly the files it installed.
{
  (cd "$STAGE" && find . -type f | sort) | while read -r f; do
    f=${f#./}
    echo "Delete \"\$INSTDIR\\${f//\//\\}\""
  done
  (cd "$STAGE" && find . -mindepth 1 -type d | sort -r) | while read -r d; do
    d=${d#./}
    echo "RMDir \"\$INSTDIR\\${d//\//\\}\""
  done
} >"$BUILD/dist/uninstall-files.nsh"
python3 "$ROOT/cmake/windows/png_to_ico.py" "$ROOT/src/ui/resources/cenlu.png" "$BUILD/dist/cenlu.ico"
SETUP=$ROOT/dist/cenlu-$VERSION-setup.exe
rm -f "$SETUP"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$VERSION" -DSTAGE="$STAGE" -DOUTFILE="$SETUP" \
  -DICON="$BUILD/dist/cenlu.ico" -DUNINSTALL_FILES="$BUILD/dist/uninstall-files.nsh" \
  "$ROOT/scripts/windows-installer.nsi" >"$BUILD/dist/makensis.log" ||
  { cat "$BUILD/dist/makensis.log"; exit 1; }
log "wrote $SETUP ($(du -k "$SETUP" | cut -f1) KB)"

if [[ $RUN_TESTS == ON ]]; then
  # The prefix is created and its server started once, before CTest starts test programs side
  # by side: two first calls of wine on a missing prefix race to create it and its server
  # folder, and the loser ends at once.
  export WINEPREFIX=${WINEPREFIX:-$DEPS/wine}
  "$ROOT/scripts/wine-run.sh" --init
  log "running the test programs under Wine"
  cd "$BUILD"
  status=0
  ctest --output-on-failure -j "$JOBS" --timeout 900 || status=$?
  log "installing, starting and uninstalling the installer's program under Wine"
  "$ROOT/scripts/test-windows-installer.sh" "$SETUP" "$BUILD/dist" || status=$?
  # Nothing of Wine outlives the pass (a stuck helper would hold the caller's output open).
  wineserver -k >/dev/null 2>&1 || true
  exit "$status"
fi
