#!/usr/bin/env bash
# Configures and builds the suite into build/:
#   scripts/build.sh              the programs, every test and benchmark
#   scripts/build.sh --programs   the programs alone (what the demo and the package need)
set -euo pipefail
cd "$(dirname "$0")/.."
tests=ON
case "${1:-}" in
  --programs) tests=OFF ;;
  "") ;;
  *) echo "usage: scripts/build.sh [--programs]" >&2; exit 2 ;;
esac
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUITE_TESTS=$tests "${launcher[@]}" >/dev/null
cmake --build build -j"$(nproc)"
