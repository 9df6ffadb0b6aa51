#!/usr/bin/env bash
# Checks that the packaged programs carry Debian's hardening: in the installed (stripped)
# files what the ELF shows (position independence, a read-only import table bound at start,
# the stack protector, checked buffer calls, and CET marks where the C library's start files
# carry them), and in the build's compile commands the flags the ELF cannot show
# (stack clash protection, control-flow protection, _FORTIFY_SOURCE=3 where the compiler has
# it, format-security as an error).
# usage: check_hardening.sh BUILD_DIR ROOT   (ROOT: the packages unpacked with dpkg -x)
set -euo pipefail
build="$1"
root="$2"
problems=0
problem() {
  echo "hardening: $*" >&2
  problems=$((problems + 1))
}

programs=("$root"/usr/bin/*)
libraries=("$root"/usr/lib/*/idcard-suite/*.so)
tools=("$root"/usr/lib/*/idcard-suite/mkcard "$root"/usr/lib/*/idcard-suite/makeassets)
crt1="$(${CXX:-c++} -print-file-name=crt1.o)"
cet_in_start_files=0
readelf -n "$crt1" 2>/dev/null | grep -q 'IBT' && cet_in_start_files=1

for file in "${programs[@]}" "${tools[@]}" "${libraries[@]}"; do
  name="${file#"$root"}"
  dynamic="$(readelf -d "$file")"
  grep -q 'BIND_NOW\|Flags:.*NOW' <<<"$dynamic" || problem "$name is not bound at start (-z now)"
  readelf -l "$file" | grep -q 'GNU_RELRO' || problem "$name has no read-only relocations (-z relro)"
  case "$file" in
    *.so) ;;
    *) grep -q 'Flags:.*PIE' <<<"$dynamic" || problem "$name is not position independent" ;;
  esac
  if [ "$cet_in_start_files" = 1 ] && ! readelf -n "$file" | grep -q 'x86 feature: IBT, SHSTK'; then
    problem "$name lacks the CET marks (IBT, SHSTK) that the start files carry"
  fi
done
for file in "${programs[@]}" "${tools[@]}"; do
  imports="$(readelf --dyn-syms -W "$file")"
  grep -q '__stack_chk_fail' <<<"$imports" || problem "${file#"$root"} has no stack protector"
  grep -q '__[a-z_]*_chk@' <<<"$imports" || problem "${file#"$root"} calls no checked buffer function (_FORTIFY_SOURCE)"
done

# The flags of every compile command of our own sources.
compiler_version="$(${CXX:-c++} -dumpfullversion)"
fortify=2
[ "${compiler_version%%.*}" -ge 12 ] && fortify=3
wanted=(-fstack-protector-strong -fstack-clash-protection -Werror=format-security "-D_FORTIFY_SOURCE=$fortify")
case "$(uname -m)" in
  x86_64 | i?86) wanted+=(-fcf-protection) ;;
  aarch64) wanted+=(-mbranch-protection=standard) ;;
esac
commands="$build/compile_commands.json"
[ -f "$commands" ] || problem "no $commands to read the compile flags from"
if [ -f "$commands" ]; then
  count=$(grep -c '"command":' "$commands")
  for flag in "${wanted[@]}"; do
    with=$(grep '"command":' "$commands" | grep -c -- " $flag\b" || true)
    [ "$with" = "$count" ] || problem "$((count - with)) of $count compile commands lack $flag"
  done
fi
[ "$problems" = 0 ] && echo "hardening checked: ${#programs[@]} programs, ${#tools[@]} tools, ${#libraries[@]} libraries"
exit $((problems > 0))
