#!/usr/bin/env bash
# Builds the two Debian packages, build/idcard-suite_<version>_<arch>.deb (the desk's programs)
# and build/idcard-suite-storeadmin_<version>_<arch>.deb (storeadmin, for the database server):
# installs what is missing, builds the programs and packs them with cpack.
#   scripts/package.sh              for this machine's architecture, in build/
#   scripts/package.sh --arch ARCH  cross-built for ARCH (arm64) with Debian's multiarch
#                                   toolchain, in build-ARCH/
# Install them with
#   sudo apt-get install ./build/idcard-suite_*.deb
#   sudo apt-get install ./build/idcard-suite-storeadmin_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
arch=""
case "${1:-}" in
  "") ;;
  --arch)
    arch="${2:-}"
    [[ "$arch" =~ ^[a-z0-9]+$ ]] || { echo "usage: scripts/package.sh [--arch ARCH]" >&2; exit 2; }
    [ "$arch" = "$(dpkg --print-architecture)" ] && arch=""
    ;;
  *) echo "usage: scripts/package.sh [--arch ARCH]" >&2; exit 2 ;;
esac

if [ -z "$arch" ]; then
  scripts/install-deps.sh --package
  scripts/build.sh --programs
  cd build
else
  scripts/install-deps.sh --cross "$arch"
  triplet="$(dpkg-architecture -a"$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)"
  # pkg-config reads the target's files only.
  export PKG_CONFIG_LIBDIR="/usr/lib/$triplet/pkgconfig:/usr/share/pkgconfig"
  cmake -S . -B "build-$arch" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUITE_TESTS=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/packaging/cross.cmake" \
    -DSUITE_DEB_ARCH="$arch" -DSUITE_CROSS_TRIPLET="$triplet" \
    -DSUITE_HOST_TRIPLET="$(dpkg-architecture -qDEB_BUILD_MULTIARCH 2>/dev/null)" >/dev/null
  cmake --build "build-$arch" -j"$(nproc)"
  cd "build-$arch"
fi
# dpkg-shlibdeps looks for the target's libraries.
DEB_HOST_ARCH="${arch:-$(dpkg --print-architecture)}" cpack -G DEB >/dev/null
ls "$PWD"/idcard-suite*_*.deb
