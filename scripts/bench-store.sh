#!/usr/bin/env bash
# Builds the suite and prints every figure of the shared store beside its goal and floor:
# the viewer's queries and page turns on 10 million reads, a desk's sending and idle cost,
# following the blacklist, a blacklist hit's way from a station to the security console, and
# how many desks one primary carries. Each benchmark starts a PostgreSQL server of its own in the
# temporary folder (a few GB for the queries' 10 million reads).
#   scripts/bench-store.sh          full sizes (on two cores, most of an hour)
#   scripts/bench-store.sh --quick  small sizes, to see that every figure prints
set -euo pipefail
cd "$(dirname "$0")/.."
quick=0
case "${1:-}" in
  --quick) quick=1 ;;
  "") ;;
  *) echo "usage: scripts/bench-store.sh [--quick]" >&2; exit 2 ;;
esac
scripts/build.sh
if [ "$quick" = 1 ]; then
  build/bin/bench_store_query 200000
  build/bin/bench_store_send 2000 5 10 5
  build/bin/bench_store_follow 5000
  build/bin/bench_store_alerts 20
  build/bin/bench_store_desks 20 20 50 2>/dev/null
else
  build/bin/bench_store_query
  build/bin/bench_store_send
  build/bin/bench_store_follow
  build/bin/bench_store_alerts
  build/bin/bench_store_desks 2>/dev/null
fi
