#!/usr/bin/env bash
# Runs the reader station on the simulated reader in a ready demo station folder demo/:
# installs what the programs need, builds them (not the tests), writes our pictures, the help
# page and the demo deck, then starts build/bin/tamsik there. The demo cards (every kind of
# card) are laid on the reader in turn (3 seconds on, 3 seconds off); every read is beeped and
# archived, and 欧阳明月 is on the blacklist. Files that are already in demo/ (settings, archive,
# blacklist, password) are kept, so running it again loses no records.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --run
scripts/build.sh --programs

bin="$PWD/build/bin"
demo="$PWD/demo"
mkdir -p "$demo/reader-sim/cards"

# Our own pictures and help page, and the demo deck; these hold nothing of the operator's.
"$bin/makeassets" "$demo"
cp assets/TAMSIK_FAQ.htm "$demo/"
"$bin/mkcard" --demo "$demo/reader-sim/cards" >/dev/null

# Writes a file from UTF-8 lines as GBK with CR LF line ends, only when it is missing.
write_missing() {
  local file="$1"
  shift
  [ -e "$file" ] && return 0
  printf '%s\r\n' "$@" | iconv -f UTF-8 -t GBK > "$file.tmp"
  mv "$file.tmp" "$file"
}

# Straight into the reading window (Dialog=0), beep, auto-save, a USB reader.
write_missing "$demo/Vossa.ini" \
  "[Display]" "Dialog=0" "Sound=1" "Clear=1" "ReservedTime=0" \
  "[Save]" "AutoSave=1" "MaxCount=100" \
  "[Port]" "Type=1" "USBPort=1001"
write_missing "$demo/blacklist.txt" \
  "[BlackList]" "920201197809040126=$(date '+%Y-%m-%d %H:%M:%S') ; 公安协查"
write_missing "$demo/reader-sim/reader.ini" "[Reader]" "Attached=1" "Cycle=3"
# An empty password file: the companions open with an empty password until one is set.
[ -e "$demo/Config.dat" ] || : > "$demo/Config.dat"

cd "$demo"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: the station runs without a window; reads land in demo/bmp/persons.txt." >&2
  export QT_QPA_PLATFORM=offscreen
fi
exec "$bin/tamsik"
