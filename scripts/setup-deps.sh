#!/usr/bin/env bash
# Installs whatever the build and the tests need and is missing. Idempotent and quiet
# when everything is present.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build pkg-config git ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  libpcre2-dev libcurl4-openssl-dev libvips-dev libjpeg-dev libssl-dev libmariadb-dev libcli11-dev
  libcpp-httplib-dev mariadb-server mariadb-client python3-pyftpdlib libsodium-dev minisign
  libjpeg-turbo-progs
  qt6-base-dev qt6-webengine-dev qt6-translations-l10n libgl-dev xauth xvfb fonts-wqy-microhei
  clang libclang-rt-14-dev python3
)
if [[ "${CENLU_GUI:-ON}" == "OFF" ]]; then
  PACKAGES=("${PACKAGES[@]/qt6-base-dev}")
  PACKAGES=("${PACKAGES[@]/qt6-webengine-dev}")
  PACKAGES=("${PACKAGES[@]/qt6-translations-l10n}")
fi

missing=()
for p in "${PACKAGES[@]}"; do
  [[ -z "$p" ]] && continue
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup-deps: installing ${missing[*]}" >&2
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq >/dev/null
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
