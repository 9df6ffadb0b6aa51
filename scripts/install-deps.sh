#!/usr/bin/env bash
# Installs the Debian packages the suite builds and runs with, when any is missing.
#   scripts/install-deps.sh          everything: the programs, the tests, the package and its checks
#   scripts/install-deps.sh --run    only what building and running the programs needs (the demo)
#   scripts/install-deps.sh --package  that, and what building the Debian package needs
#   scripts/install-deps.sh --cross ARCH  the cross toolchain, ARCH's libraries and this
#                                         machine's Qt tools, for building the packages for ARCH
#                                         (arm64); some -dev packages (libpq-dev) are installed for
#                                         one architecture at a time, so a cross build wants a
#                                         machine or root of its own
# The same names serve Debian 12 (bookworm) and 13 (trixie).
set -euo pipefail

run_packages=(
  # build
  cmake g++ make pkg-config qt6-base-dev qt6-charts-dev libxlsxwriter-dev zlib1g-dev libasound2-dev
  libsodium-dev libpq-dev libcups2-dev
  # run: the fonts, and Qt's own dialogs in Chinese
  fonts-noto-cjk qt6-translations-l10n
)
package_packages=(dpkg-dev file)
test_packages=(
  # unit tests, and SQLite for the query benchmark's comparison
  libgtest-dev libgmock-dev libsqlite3-dev
  # tests: workbooks read back, and the real-display tests (tests/display; xclip puts
  # text on the clipboard for a paste)
  python3 python3-openpyxl xvfb openbox xdotool x11-utils imagemagick xclip
  # the Debian package's checks (tests/package)
  lintian desktop-file-utils
  # the server the store's tests start (runuser: util-linux)
  postgresql util-linux
  # the print system the printing test starts, its PDF printer, and the PDF read back to pixels
  cups cups-client cups-bsd printer-driver-cups-pdf poppler-utils
  # the serial frame scanner's fuzz target (clang with its libFuzzer runtime, a recommended package)
  clang
)

# The libraries the programs link, for another architecture, and what runs its build-time
# tools here.
cross_libraries=(qt6-base-dev libxlsxwriter-dev zlib1g-dev libasound2-dev libsodium-dev libpq-dev libcups2-dev libc6-dev)

packages=("${run_packages[@]}")
cross=""
case "${1:-}" in
  --run) ;;
  --package) packages+=("${package_packages[@]}") ;;
  --cross)
    cross="${2:-}"
    [[ "$cross" =~ ^[a-z0-9]+$ ]] || { echo "usage: scripts/install-deps.sh --cross ARCH" >&2; exit 2; }
    packages=(cmake make pkg-config qt6-base-dev "${package_packages[@]}" "crossbuild-essential-$cross" qemu-user-static)
    for p in "${cross_libraries[@]}"; do packages+=("$p:$cross"); done
    ;;
  "") packages+=("${package_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: scripts/install-deps.sh [--run | --package | --cross ARCH]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null && { sudo -n true 2>/dev/null || sudo -v; }; then
  as_root=(sudo)
else
  echo "These Debian packages are missing: ${missing[*]}" >&2
  echo "Install them as root (su -c 'apt-get install ${missing[*]}') or give this user sudo, then run this again." >&2
  exit 1
fi
if [ -n "$cross" ] && ! dpkg --print-foreign-architectures | grep -qx "$cross"; then
  "${as_root[@]}" dpkg --add-architecture "$cross"
fi
"${as_root[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y "${missing[@]}"
