#!/usr/bin/env bash
# Runs every command of the README and the guides in order, as their readers would, on a
# scratch machine (scripts/fresh-root-test.sh runs it inside a freshly bootstrapped root):
#   scripts/guide-test.sh [DOCUMENT...]    (default: README.md and docs/{operator,store-admin,developing}.md)
# Each ```sh block of a document runs in one shell per document, from the checkout's root, so
# cd and variables carry on as in one terminal; there is no display (QT_QPA_PLATFORM=offscreen).
# Comments in a document's source steer the test and are invisible where it is read:
#   <!-- test: COMMAND -->         the test's own: a check that must pass, or what a reader's
#                                  machine has that a scratch root lacks
#   <!-- test-window: CHECK -->    the next block opens a window: it runs in the background
#                                  until CHECK passes (at most 300 s, or as many seconds as
#   <!-- test-window 1800: CHECK -->  the comment gives), and is then ended
# The administrator's guide runs in a network namespace of its own, where the site's network
# (10.20.0.0/16, the server 10.20.0.5, db.example.org) is the loopback: its server listens on
# no address outside. Installs sudo and iproute2, tells apt to answer yes, changes the system's
# PostgreSQL cluster and installs the packages: only on a scratch machine (FRESH_ROOT_TEST=1).
set -euo pipefail
cd "$(dirname "$0")/.."
src="$PWD"
if [ "${FRESH_ROOT_TEST:-}" != 1 ]; then
  echo "guide-test.sh changes the machine it runs on (packages, PostgreSQL); it runs inside scripts/fresh-root-test.sh" >&2
  exit 2
fi
[ $# -gt 0 ] || set -- README.md docs/operator.md docs/store-admin.md docs/developing.md

# What the guides take for granted on a reader's machine: sudo, and here a network namespace.
missing=()
for tool in sudo:sudo ip:iproute2 awk:mawk; do
  command -v "${tool%%:*}" >/dev/null || missing+=("${tool#*:}")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update >/dev/null
  DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}" >/dev/null
fi
# localhost and the machine's own name resolve, as on an installed system (a minimal root
# may have no /etc/hosts; sudo looks the name up, PostgreSQL listens on localhost).
has_host() { grep -q "[[:space:]]$1\([[:space:]]\|\$\)" /etc/hosts 2>/dev/null; }
has_host localhost || printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' >> /etc/hosts
has_host "$(uname -n)" || echo "127.0.1.1 $(uname -n)" >> /etc/hosts
# apt's question before an install is answered as a reader answers it (there is no terminal).
echo 'APT::Get::Assume-Yes "true";' > /etc/apt/apt.conf.d/90guide-test

work=$(mktemp -d /tmp/guide-test.XXXXXX)
trap 'rm -rf "$work"' EXIT

# Turns a document into a script: its blocks, the test's comments, and the window blocks
# run by guide_window. Every block is kept in a file of its own and sourced.
to_script() {
  local source="$1" doc="$2" out="$3"
  awk -v dir="$out.d" -v doc="$doc" '
    BEGIN { n = 0; inblock = 0; window = "" }
    function quote(s) { gsub(/\047/, "\047\\\047\047", s); return "\047" s "\047" }
    /^<!-- test: .* -->$/ && !inblock {
      cmd = $0; sub(/^<!-- test: /, "", cmd); sub(/ -->$/, "", cmd)
      print "guide_check " quote(doc) " " quote(cmd); next
    }
    /^<!-- test-window( [0-9]+)?: .* -->$/ && !inblock {
      window = $0; sub(/^<!-- test-window/, "", window); sub(/ -->$/, "", window)
      limit = 300
      if (window ~ /^ [0-9]+:/) { limit = window; sub(/:.*/, "", limit); sub(/^ /, "", limit) }
      sub(/^[^:]*: /, "", window); next
    }
    /^```sh$/ && !inblock { inblock = 1; n++; file = dir "/" n ".sh"; printf "" > file; next }
    /^```$/ && inblock {
      inblock = 0; close(file)
      if (window != "") { print "guide_window " quote(doc) " " n " " quote(file) " " quote(window) " " limit; window = "" }
      else {
        print "GUIDE_CURRENT=" quote(doc ", block " n); echo_first = "echo \"=== $GUIDE_CURRENT: $(head -n 1 " quote(file) ")\""
        print echo_first; print "source " quote(file); print "GUIDE_CURRENT="
      }
      next
    }
    inblock { print >> file }
  ' "$source" > "$out"
}

# The site's example values, as the loopback of the administrator's guide's namespace.
site_to_loopback() {
  sed -e 's#10\.20\.0\.0/16#127.0.0.0/8#g' -e 's#10\.20\.0\.5#127.0.0.1#g' "$1"
}

# The helpers the documents' test comments and the generated script use.
cat > "$work/prelude.sh" <<'EOF'
export QT_QPA_PLATFORM=offscreen DEBIAN_FRONTEND=noninteractive
guide_fail() { echo "GUIDE FAILED: $*" >&2; exit 1; }
# A block runs in this shell under set -e (sourced by the document's script, not from a
# function): its first failing command ends the document, and the trap below names the block.
trap '[ -z "${GUIDE_CURRENT:-}" ] || echo "GUIDE FAILED in $GUIDE_CURRENT" >&2' EXIT
guide_check() {
  eval "$2" || guide_fail "$1: the check \"$2\" did not pass"
}
# The block runs in a session of its own until the check passes (within the given seconds);
# then everything it started ends.
guide_window() {
  local doc="$1" n="$2" file="$3" check="$4" pid deadline=$((SECONDS + $5))
  echo "=== $doc, block $n (a window, until: $check): $(head -n 1 "$file")"
  setsid bash -c 'source "$1"; source "$2"' guide-window "$GUIDE_PRELUDE" "$file" > "$GUIDE_WORK/window-$n.log" 2>&1 &
  pid=$!
  until eval "$check" >/dev/null 2>&1; do
    if ! kill -0 "$pid" 2>/dev/null || ((SECONDS > deadline)); then
      cat "$GUIDE_WORK/window-$n.log" >&2
      kill -- -"$pid" 2>/dev/null || true
      guide_fail "$doc, block $n: \"$check\" did not pass while it ran"
    fi
    sleep 0.5
  done
  kill -TERM -- -"$pid" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 -- -"$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL -- -"$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
guide_has_station_files() {
  local file
  for file in bg.bmp front.bmp back.bmp num.dat TAMSIK_FAQ.htm Config.dat; do
    [ -f "$1/$file" ] || return 1
  done
}
guide_has_line() { grep -q -- "$1" <<<"$2"; }
# What the site's name server would say.
guide_site_name() { grep -q " $1\$" /etc/hosts || echo "127.0.0.1 $1" >> /etc/hosts; }
# A server machine runs its cluster from the package's own service; a scratch root starts it.
guide_start_postgres() {
  local version
  version=$(ls /usr/lib/postgresql | sort -n | tail -n 1)
  pg_lsclusters -h | grep -q "^$version main" || pg_createcluster "$version" main >/dev/null
  pg_ctlcluster "$version" main start
}
EOF

status=0
for doc in "$@"; do
  name=$(basename "$doc")
  mkdir -p "$work/$name.sh.d"
  if [ "$name" = store-admin.md ]; then
    site_to_loopback "$doc" > "$work/$name"
    to_script "$work/$name" "$doc" "$work/$name.sh"
  else
    to_script "$doc" "$doc" "$work/$name.sh"
  fi
  start=$SECONDS
  runner=(bash)
  [ "$name" = store-admin.md ] && runner=(unshare --net bash -c 'ip link set lo up && exec bash "$0" "$@"')
  if (cd "$src" && GUIDE_PRELUDE="$work/prelude.sh" GUIDE_WORK="$work" "${runner[@]}" \
        -c 'set -euo pipefail; export GUIDE_PRELUDE GUIDE_WORK; source "$GUIDE_PRELUDE"; source "$1"' \
        guide "$work/$name.sh"); then
    echo "=== $doc: every command passed in $((SECONDS - start)) s"
  else
    echo "=== $doc: FAILED after $((SECONDS - start)) s" >&2
    status=1
    break
  fi
done
# What the administrator's guide started ends with it: its cluster ran in its namespace.
for cluster in $(pg_lsclusters -h 2>/dev/null | awk '$4 == "online" {print $1 "/" $2}'); do
  pg_ctlcluster "${cluster%/*}" "${cluster#*/}" stop || true
done
exit $status
