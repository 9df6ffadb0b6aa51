#!/usr/bin/env bash
# Proves the README's and the guides' commands on a freshly bootstrapped minimal Debian root:
#   scripts/fresh-root-test.sh [RELEASE]      (trixie, bookworm, ...; default: trixie)
# bootstraps the root from the mirror apt uses here, copies this checkout's files into it, binds
# /proc and /dev, and runs scripts/guide-test.sh inside: the demo, the test command (every test),
# then every command of the operator's, the administrator's and the developer's guides. So every
# package the build and the tests need must come from scripts/install-deps.sh. Needs root. FRESH_ROOT=DIR bootstraps into DIR (kept
# afterwards); otherwise a scratch folder under /var/tmp is used and removed.
set -euo pipefail
cd "$(dirname "$0")/.."
src="$PWD"
release="${1:-trixie}"
if [[ ! "$release" =~ ^[a-z]+$ ]]; then
  echo "usage: scripts/fresh-root-test.sh [RELEASE]   (a Debian code name such as trixie or bookworm)" >&2
  exit 2
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-root-test.sh needs root (debootstrap, chroot and mounts)." >&2
  exit 1
fi

# The first Debian mirror named in apt's sources, in either format.
apt_mirror() {
  local uri
  uri=$(grep -hs -E '^URIs:' /etc/apt/sources.list.d/*.sources | awk '{print $2}' | grep -v security | head -n 1)
  [ -n "$uri" ] || uri=$(grep -hs -E '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list |
                         awk '{print $2}' | grep -v security | head -n 1)
  echo "${uri:-http://deb.debian.org/debian}"
}

if ! command -v debootstrap >/dev/null; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y debootstrap
fi

keep_root=0
if [ -n "${FRESH_ROOT:-}" ]; then
  root="$FRESH_ROOT"
  keep_root=1
  mkdir -p "$root"
else
  root=$(mktemp -d /var/tmp/fresh-root.XXXXXX)
fi
root=$(cd "$root" && pwd -P)
# It becomes the root's "/": tests that run as an unprivileged user must be able to pass through it
# (mktemp makes it private to root).
chmod 755 "$root"

# Ends whatever still runs inside the root, then unmounts; the root is removed only once nothing of the
# host is mounted in it, and never across a file-system border.
cleanup() {
  local pid
  for pid in /proc/[0-9]*; do
    [ "$(readlink "$pid/root" 2>/dev/null)" = "$root" ] && kill -9 "${pid#/proc/}" 2>/dev/null || true
  done
  sleep 1
  for mnt in "$root/dev" "$root/proc"; do
    if mountpoint -q "$mnt"; then umount -R "$mnt" 2>/dev/null || umount -R -l "$mnt"; fi
  done
  if [ "$keep_root" -eq 0 ] && ! grep -q " $root/" /proc/mounts; then
    rm -rf --one-file-system "$root"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mirror=$(apt_mirror)
echo "Bootstrapping a minimal Debian $release root in $root from $mirror"
if [ ! -x "$root/usr/bin/apt-get" ]; then
  debootstrap --variant=minbase "$release" "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
    { tail -n 30 "$root.debootstrap.log"; exit 1; }
  rm -f "$root.debootstrap.log"
fi

# Name resolution for apt inside, and no package may start a service in the root.
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
printf '#!/bin/sh\nexit 101\n' > "$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"

# The checkout's files as they stand, without builds or the demo folder.
rm -rf "$root/src"
mkdir -p "$root/src"
git -C "$src" ls-files -z --cached --others --exclude-standard |
  tar -C "$src" --null --ignore-failed-read -T - -cf - | tar -C "$root/src" -xf -

mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount --make-rslave "$root/dev"

# In the background, so that a stop signal reaches the cleanup at once.
chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  FRESH_ROOT_TEST=1 bash -c 'cd /src && scripts/guide-test.sh' &
wait $!
