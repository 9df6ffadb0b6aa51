#!/usr/bin/env bash
# Installs the Debian packages the suite builds and runs with, when any is missing; the
# last row is what the real-display tests need (tests/display).
set -euo pipefail
packages=(cmake g++ make pkg-config qt6-base-dev libgtest-dev libgmock-dev libxlsxwriter-dev libasound2-dev
          libsodium-dev fonts-noto-cjk python3-openpyxl
          xvfb openbox xdotool x11-utils imagemagick python3)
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
