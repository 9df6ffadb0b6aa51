#!/usr/bin/env bash
# Installs what is missing, builds the suite and runs every test.
#   scripts/test.sh             the build in build/ and every test
#   scripts/test.sh --sanitize  a build with AddressSanitizer and UndefinedBehaviorSanitizer
#                               in build-sanitize/, and every test but the display tests
#                               and the package check (they prove the shipped build)
#   scripts/test.sh --tsan      a build with ThreadSanitizer in build-tsan/, and the same
#                               tests; any report fails its test
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
  "")
    scripts/install-deps.sh
    scripts/build.sh
    cd build
    ctest --output-on-failure -j"$(nproc)" --timeout 300
    ;;
  --sanitize)
    scripts/install-deps.sh
    cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUITE_SANITIZE=ON >/dev/null
    cmake --build build-sanitize -j"$(nproc)"
    cd build-sanitize
    # Qt and fontconfig keep caches until exit, which the leak checker would report from
    # every test; set ASAN_OPTIONS to ask for it anyway.
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
    export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
    ctest --output-on-failure -j"$(nproc)" --timeout 900 -LE display -E '^package_check$'
    ;;
  --tsan)
    scripts/install-deps.sh
    # The build runs some of its own programs (the pictures), so the suppressions apply from
    # the start; tests/tsan.supp says why each is there. Qt's QProcess forks the tests'
    # threaded processes to start the suite's programs; the child only sets up and execs.
    options="suppressions=$PWD/tests/tsan.supp:die_after_fork=0:second_deadlock_stack=1"
    export TSAN_OPTIONS="${TSAN_OPTIONS:-$options}"
    cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUITE_TSAN=ON >/dev/null
    cmake --build build-tsan -j"$(nproc)"
    cd build-tsan
    # Every process's reports go to a file of their own, the suite's programs that the tests
    # start included (a test does not always look at how they ended).
    rm -rf tsan-reports && mkdir tsan-reports
    export TSAN_OPTIONS="$TSAN_OPTIONS:log_path=$PWD/tsan-reports/report"
    status=0
    ctest --output-on-failure -j"$(nproc)" --timeout 900 -LE display -E '^package_check$' || status=$?
    if compgen -G "tsan-reports/report.*" >/dev/null; then
      cat tsan-reports/report.*
      echo "ThreadSanitizer reports: build-tsan/tsan-reports/" >&2
      exit 1
    fi
    exit "$status"
    ;;
  *)
    echo "usage: scripts/test.sh [--sanitize | --tsan]" >&2
    exit 2
    ;;
esac
