#!/usr/bin/env bash
# Installs the Debian packages the suite builds and runs with, when any is missing.
set -euo pipefail
packages=(
  # build
  cmake g++ make pkg-config qt6-base-dev libgtest-dev libgmock-dev
  libxlsxwriter-dev zlib1g-dev libasound2-dev libsodium-dev
  # run: the fonts, and Qt's own dialogs in Chinese
  fonts-noto-cjk qt6-translations-l10n
  # tests: workbooks read back, and the real-display tests (tests/display; xclip puts
  # text on the clipboard for a paste)
  python3 python3-openpyxl xvfb openbox xdotool x11-utils imagemagick xclip
  # the Debian package and its checks (tests/package)
  dpkg-dev file lintian desktop-file-utils
  # the shared store: the client library, and the server the store's tests start (runuser: util-linux)
  libpq-dev postgresql util-linux
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y "${missing[@]}"
fi
