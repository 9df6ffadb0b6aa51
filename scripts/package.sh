#!/usr/bin/env bash
# Builds the Debian package build/idcard-suite_<version>_<arch>.deb: installs what is
# missing, builds the suite and packs it with cpack. Install it with
#   sudo apt-get install ./build/idcard-suite_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --package
scripts/build.sh --programs
cd build
cpack -G DEB >/dev/null
ls "$PWD"/idcard-suite_*.deb
