#!/usr/bin/env bash
# Proves the arm64 packages on an arm64 system without arm64 hardware:
#   scripts/arm64-check.sh [PACKAGE_DIR] [RELEASE]   (default: build-arm64, trixie)
# makes a fresh arm64 root of the release with mmdebstrap holding everything the two packages
# depend on, and the packages (unpacked: no arm64 maintainer script can run without binfmt),
# then under qemu-user-static draws the demo cards with the packaged mkcard, starts the
# packaged station offscreen in a new station folder with the simulated reader, and waits
# until it has read and archived a card. Prints how long each step took. Needs root.
set -euo pipefail
cd "$(dirname "$0")/.."
debs="${1:-build-arm64}"
release="${2:-trixie}"
if [ "$(id -u)" -ne 0 ]; then
  echo "arm64-check.sh needs root (mmdebstrap)." >&2
  exit 1
fi
shopt -s nullglob
packages=("$debs"/idcard-suite_*_arm64.deb "$debs"/idcard-suite-storeadmin_*_arm64.deb)
[ ${#packages[@]} = 2 ] || { echo "no arm64 packages in $debs: run scripts/package.sh --arch arm64" >&2; exit 1; }
missing=()
for tool in mmdebstrap:mmdebstrap qemu-aarch64-static:qemu-user-static; do
  command -v "${tool%%:*}" >/dev/null || missing+=("${tool#*:}")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update >/dev/null
  DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}" >/dev/null
fi

work=$(mktemp -d /var/tmp/arm64-check.XXXXXX)
station_pid=""
cleanup() {
  if [ -n "$station_pid" ]; then
    kill "$station_pid" 2>/dev/null
    wait "$station_pid" 2>/dev/null
  fi
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
root="$work/root"
step() { echo "=== $1 ($((SECONDS - started)) s so far)"; }
started=$SECONDS

step "a fresh arm64 $release root with the packages"
# Everything the packages depend on comes from the release; the packages themselves are
# unpacked over it as dpkg would (their maintainer scripts are empty).
depends=$(for package in "${packages[@]}"; do dpkg-deb -f "$package" Depends; echo ,; done |
  tr ',' '\n' | sed 's/([^)]*)//; s/|.*//; s/ //g' | grep . | sort -u | paste -sd, -)
mmdebstrap --quiet --variant=extract --architectures=arm64 --include="$depends" "$release" "$root" \
  >"$work/mmdebstrap.log" 2>&1 || { tail -n 30 "$work/mmdebstrap.log"; exit 1; }
for package in "${packages[@]}"; do dpkg-deb -x "$package" "$root"; done
# The merged /usr that an installed system has (the loader is named as /lib/...).
for dir in bin lib sbin; do
  [ -e "$root/$dir" ] || ln -s "usr/$dir" "$root/$dir"
done
for file in usr/bin/tamsik usr/bin/storeadmin usr/lib/aarch64-linux-gnu/libQt6Widgets.so.6 lib/ld-linux-aarch64.so.1; do
  [ -e "$root/$file" ] || { echo "the arm64 root lacks /$file" >&2; exit 1; }
done
[ "$(od -An -tx1 -j18 -N2 "$root/usr/bin/tamsik" | tr -d ' ')" = b700 ] || { echo "usr/bin/tamsik is no arm64 program" >&2; exit 1; }

# Runs an arm64 program of the root: its loader, libraries and files come from the root first.
arm64() { QT_QPA_PLATFORM=offscreen HOME="$work/home" qemu-aarch64-static -L "$root" "$@"; }
mkdir -p "$work/home"
arm64 "$root/usr/bin/storeadmin" --version
arm64 "$root/usr/bin/tamsik" --version

step "the demo cards drawn by the arm64 mkcard"
station="$work/station"
mkdir -p "$station/reader-sim"
arm64 "$root"/usr/lib/aarch64-linux-gnu/idcard-suite/mkcard --demo "$station/reader-sim/cards" >/dev/null
printf '%s\r\n' "[Reader]" "Card=01-chen-xiao" >"$station/reader-sim/reader.ini"
printf '%s\r\n' "[Display]" "Dialog=0" "Sound=0" "[Save]" "AutoSave=1" "[Port]" "Type=1" "USBPort=1001" >"$station/Vossa.ini"

step "the arm64 station reading a card offscreen"
# Started as the emulator itself, so that the cleanup ends the station and not a shell.
QT_QPA_PLATFORM=offscreen HOME="$work/home" qemu-aarch64-static -L "$root" "$root/usr/bin/tamsik" --station "$station" \
  >"$work/station.log" 2>&1 &
station_pid=$!
deadline=$((SECONDS + 300))
until [ -f "$station/bmp/persons.txt" ] && [ -f "$station/bmp/P910102198503120119_00001.bmp" ]; do
  if ! kill -0 "$station_pid" 2>/dev/null || ((SECONDS > deadline)); then
    cat "$work/station.log" >&2
    echo "FAILED: the arm64 station archived no card" >&2
    exit 1
  fi
  sleep 1
done
for file in bg.bmp front.bmp back.bmp num.dat TAMSIK_FAQ.htm; do
  [ -f "$station/$file" ] || { echo "FAILED: the new station folder lacks $file" >&2; exit 1; }
done
step "done: a card read and archived by the arm64 station"
echo "arm64 check passed in $((SECONDS - started)) s"
