#!/usr/bin/env bash
# Builds the two Debian packages from the build tree (the desk's programs, and storeadmin for
# the database server) and checks them as a site meets them: their contents and dependencies,
# what each pulls in on a machine with nothing installed (apt's simulation against an empty
# package state), lintian, the programs' hardening, the desktop entries, and the installed
# programs run from a scratch root (dpkg -x, nothing installed on the machine) on the packaged
# simulated reader: --help and --version without a display, the desktop entry's default
# station folder, a new station folder made by --station and a card archived there, a card
# read through the station's serial driver from the packaged serial simulator, a folder made
# by hand completed, a bad --station, a reader library that lacks a function, and the
# station started on a real display.
# usage: check_package.sh BUILD_DIR READER_WITHOUT_READ_LIBRARY
set -euo pipefail
build="$1"
reader_without_read="$2"
work="$(mktemp -d)"
station_pid=""
sim_pid=""
cleanup() {
  [ -n "$station_pid" ] && kill "$station_pid" 2>/dev/null
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

# Starts an installed program in the background from an empty folder, output to $work/run.log.
start() {
  (cd "$work/cwd" && exec env -u XDG_DATA_HOME QT_QPA_PLATFORM=offscreen HOME="$work/home" "$@" >"$work/run.log" 2>&1) &
  station_pid=$!
}

stop() {
  kill "$station_pid" 2>/dev/null || true
  wait "$station_pid" 2>/dev/null || true
  station_pid=""
}

# --- The package -------------------------------------------------------------------------
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack could not build the package"; }
deb="$(ls "$work"/out/idcard-suite_*.deb)"
admin_deb="$(ls "$work"/out/idcard-suite-storeadmin_*.deb)"
echo "packages: $(basename "$deb") $(basename "$admin_deb")"

dpkg-deb --contents "$deb" >"$work/contents"
dpkg-deb --contents "$admin_deb" >"$work/admin-contents"
expected=(
  usr/bin/tamsik usr/bin/blacklist usr/bin/norlen usr/bin/storeimport
  "usr/lib/[^/]*/idcard-suite/libsdtapi.so" "usr/lib/[^/]*/idcard-suite/libwltrs.so"
  "usr/lib/[^/]*/idcard-suite/mkcard" "usr/lib/[^/]*/idcard-suite/makeassets"
  "usr/lib/[^/]*/idcard-suite/readersim-serial"
  usr/share/idcard-suite/bg.bmp usr/share/idcard-suite/front.bmp usr/share/idcard-suite/back.bmp
  usr/share/idcard-suite/num.dat usr/share/idcard-suite/TAMSIK_FAQ.htm
  usr/share/doc/idcard-suite/copyright usr/share/doc/idcard-suite/changelog.gz
  usr/share/doc/idcard-suite/operator.md usr/share/man/man1/storeimport.1.gz
)
for program in tamsik blacklist norlen; do
  expected+=("usr/share/man/man1/$program.1.gz" "usr/share/applications/idcard-suite-$program.desktop")
  for size in 16 22 24 32 48 64 128 256; do
    expected+=("usr/share/icons/hicolor/${size}x$size/apps/idcard-suite-$program.png")
  done
done
for path in "${expected[@]}"; do
  grep -q " \./$path\$" "$work/contents" || fail "the package lacks /$path"
done
grep -q "/storeadmin" "$work/contents" && fail "the desk's package holds storeadmin: $(grep /storeadmin "$work/contents")"
for path in usr/bin/storeadmin usr/share/man/man1/storeadmin.1.gz usr/share/doc/idcard-suite-storeadmin/copyright \
  usr/share/doc/idcard-suite-storeadmin/changelog.gz usr/share/doc/idcard-suite-storeadmin/store-admin.md; do
  grep -q " \./$path\$" "$work/admin-contents" || fail "the storeadmin package lacks /$path"
done
[ "$(grep -c -v '/$' "$work/admin-contents")" = 5 ] || fail "the storeadmin package holds more: $(cat "$work/admin-contents")"

depends="$(dpkg-deb -f "$deb" Depends)"
for package in libqt6widgets6 libqt6printsupport6 libasound2 libsodium23 libxlsxwriter libpq5 fonts-noto-cjk \
  qt6-translations-l10n; do
  [[ "$depends" == *"$package"* ]] || fail "Depends lacks $package: $depends"
done
# storeadmin needs libpq, libxlsxwriter (its reports) and the C++ runtime, nothing else.
admin_depends="$(dpkg-deb -f "$admin_deb" Depends)"
[ "$(sed 's/ ([^)]*)//g; s/libxlsxwriter[0-9]*/libxlsxwriter/; s/, /\n/g' <<<"$admin_depends" | sort | tr '\n' ' ')" = "libc6 libgcc-s1 libpq5 libstdc++6 libxlsxwriter " ] ||
  fail "storeadmin's Depends: $admin_depends"
[ "$(dpkg-deb -f "$admin_deb" Replaces)" = "idcard-suite (<< 1.1.0~)" ] || fail "storeadmin's package does not replace the old one's file"

# What each package pulls in where nothing is installed yet: apt's own answer against an empty
# package state (its lists are this machine's). Both install; storeadmin alone brings no Qt,
# print system, sound or fonts.
: >"$work/empty-status"
for package in "$deb" "$admin_deb"; do
  apt-get -s -o Dir::State::status="$work/empty-status" install "$package" >"$work/apt-$(basename "$package").log" 2>&1 ||
    { cat "$work/apt-$(basename "$package").log"; fail "$(basename "$package") cannot be installed where nothing is"; }
done
pulled="$(awk '/^Inst / {print $2}' "$work/apt-$(basename "$admin_deb").log")"
[ -n "$pulled" ] || fail "apt's simulation installed nothing for storeadmin"
if grep -E -i 'qt|cups|asound|alsa|libx11|fonts-|libgl' <<<"$pulled"; then
  fail "storeadmin alone pulls in the packages above"
fi
echo "storeadmin alone installs $(wc -l <<<"$pulled") packages; the desk's $(grep -c '^Inst ' "$work/apt-$(basename "$deb").log")"

for package in "$deb" "$admin_deb"; do
  lintian --fail-on error,warning "$package" >"$work/lintian.log" 2>&1 ||
    { cat "$work/lintian.log"; fail "lintian reports errors or warnings for $(basename "$package")"; }
  grep -v "root privileges" "$work/lintian.log" || true
done

root="$work/root"
dpkg -x "$deb" "$root"
dpkg -x "$admin_deb" "$root"
"$(dirname "$0")/check_hardening.sh" "$build" "$root" || fail "the programs lack part of their hardening"

# --- --help and --version: on standard output, status 0, without a display ---------------
for program in tamsik blacklist norlen storeimport storeadmin; do
  for option in --help --version; do
    status=0
    out="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/$program" "$option" 2>"$work/info.err")" ||
      status=$?
    [ "$status" = 0 ] || { cat "$work/info.err"; fail "$program $option: exit $status"; }
    [ -n "$out" ] && [ ! -s "$work/info.err" ] || fail "$program $option printed nothing, or on standard error"
  done
done
"$root/usr/bin/tamsik" -h | grep -q -- "--default-station" || fail "tamsik -h shows no usage"
zcat "$root/usr/share/man/man1/norlen.1.gz" | grep -c "\\\\-\\\\-help" >/dev/null || fail "the manual page does not mention --help"
desktop-file-validate "$root"/usr/share/applications/*.desktop || fail "desktop entries are not valid"
mkdir "$work/cwd" "$work/home"
station_files=(bg.bmp front.bmp back.bmp num.dat TAMSIK_FAQ.htm Config.dat)
has_station_files() {
  local file
  for file in "${station_files[@]}"; do [ -f "$1/$file" ] || return 1; done
}

# --- The desktop entry: the user's default station folder --------------------------------
read -ra command <<<"$(sed -n 's/^Exec=//p' "$root/usr/share/applications/idcard-suite-tamsik.desktop")"
start "$root/usr/bin/${command[0]}" "${command[@]:1}"
wait_for 20 has_station_files "$work/home/.local/share/idcard-suite" ||
  { cat "$work/run.log"; fail "the desktop entry did not make the default station folder"; }
stop

# --- tamsik --station NEWDIR: made with its pictures, then reading and archiving ---------
station="$work/stations/new"
start "$root/usr/bin/tamsik" --station "$station"
wait_for 20 has_station_files "$station" || { cat "$work/run.log"; fail "--station did not make $station"; }
cmp "$station/bg.bmp" "$root/usr/share/idcard-suite/bg.bmp" || fail "the new folder's bg.bmp differs"
stop
# Straight to reading with auto-save, and the first demo card on the simulated reader.
printf '%s\r\n' "[Display]" "Dialog=0" "Sound=0" "[Save]" "AutoSave=1" >"$station/Vossa.ini"
mkdir -p "$station/reader-sim/cards"
QT_QPA_PLATFORM=offscreen "$root"/usr/lib/*/idcard-suite/mkcard --demo "$station/reader-sim/cards" >/dev/null
printf '%s\r\n' "[Reader]" "Card=01-chen-xiao" >"$station/reader-sim/reader.ini"
start "$root/usr/bin/tamsik" --station "$station"
archived() { [ -f "$station/bmp/persons.txt" ] && [ -f "$station/bmp/P910102198503120119_00001.bmp" ]; }
wait_for 30 archived || { cat "$work/run.log"; fail "the installed station archived no card"; }
stop

# --- The serial driver, on the packaged simulator's pseudo-terminal ------------------------
serial="$work/stations/serial"
mkdir -p "$serial/reader-sim"
cp -r "$station/reader-sim/cards" "$serial/reader-sim/"
printf '%s\r\n' "[Display]" "Dialog=0" "Sound=0" "[Save]" "AutoSave=1" "[Reader]" "Driver=serial" \
  "Device=reader-sim/tty" >"$serial/Vossa.ini"
printf '%s\r\n' "[Reader]" "Card=02-lin-yuqing" >"$serial/reader-sim/reader.ini"
(cd "$serial" && exec "$root"/usr/lib/*/idcard-suite/readersim-serial >"$work/sim.log" 2>&1) &
sim_pid=$!
wait_for 10 test -L "$serial/reader-sim/tty" || { cat "$work/sim.log"; fail "the serial simulator did not come up"; }
start "$root/usr/bin/tamsik" --station "$serial"
read_serially() { [ -f "$serial/bmp/P91010519920725014X_00001.bmp" ]; }
wait_for 30 read_serially || { cat "$work/run.log" "$work/sim.log"; fail "no card read through the serial driver"; }
stop
kill "$sim_pid" && wait "$sim_pid" 2>/dev/null || true
sim_pid=""
# --- A station folder made by hand before the first start is completed --------------------
made="$work/stations/by-hand"
mkdir -p "$made/reader-sim"
start "$root/usr/bin/tamsik" --station "$made"
wait_for 20 has_station_files "$made" || { cat "$work/run.log"; fail "the folder made by hand was not completed"; }
stop

# --- A reader library that lacks a function: named, and the station stays up -------------
archive_before="$(md5sum <"$station/bmp/persons.txt")"
TAMSIK_SDTAPI="$reader_without_read" start "$root/usr/bin/tamsik" --station "$station"
wait_for 20 grep -q "lacks SDT_ReadBaseMsg" "$work/run.log" || { cat "$work/run.log"; fail "no word of the missing function"; }
sleep 2
kill -0 "$station_pid" 2>/dev/null || { cat "$work/run.log"; fail "the station did not stay up"; }
stop
[ "$(md5sum <"$station/bmp/persons.txt")" = "$archive_before" ] || fail "the archive changed without a reader"

# --- A bad --station: a message, and nothing written anywhere -----------------------------
: >"$work/a-file"
before="$(find "$work" -path "$work/root" -prune -o -print | sort)"
start "$root/usr/bin/blacklist" --station "$work/a-file/desk"
wait_for 20 grep -q "无法创建工作目录" "$work/run.log" || { cat "$work/run.log"; fail "no message for a bad --station"; }
stop
after="$(find "$work" -path "$work/root" -prune -o -print | sort)"
[ "$before" = "$after" ] || fail "a bad --station wrote: $(diff <(echo "$before") <(echo "$after"))"
[ -z "$(ls -A "$work/cwd")" ] || fail "the programs wrote into the folder they were started in"

# --- The store's administrator command: its help, and a clear exit without a server ------
"$root/usr/bin/storeadmin" --help | grep -q "add-desk NAME" || fail "storeadmin --help does not list its verbs"
status=0
"$root/usr/bin/storeadmin" -h "$work/no-server" -w list-desks 2>"$work/storeadmin.log" || status=$?
[ "$status" = 2 ] && grep -q "storeadmin: error: connection to server" "$work/storeadmin.log" ||
  { cat "$work/storeadmin.log"; fail "storeadmin without a server: exit $status"; }

# --- The installed station on a real display (Xvfb, openbox, xdotool) ----------------------
python3 "$(dirname "$0")/../display/installed_station.py" "$root" || fail "the installed station on a real display"
echo "package checks passed"
