#!/usr/bin/env bash
# zovek why over a log of one million lines (zovek.log, then the same lines
# as a rotated zovek.log.1.gz) beside grep -c -i of the same file name on it
# (zgrep for the compressed one), best of three runs each.
#   bench/why_log.sh ZOVEK [LINES]
set -euo pipefail
zovek="$(realpath "$1")"
lines="${2:-1000000}"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
cd "$dir"

# A hub's day: every TIC file 10 lines (its own, 3 forwards with their
# attaches, one node passed over); one file in 1,000 is the one asked for.
awk -v lines="$lines" 'BEGIN {
  n = 0
  for (i = 0; n < lines; i++) {
    name = (i % 1000 == 500) ? "WANTED.ZIP" : sprintf("F%06d.ZIP", i)
    d = "04 Jan 27  12:00:00  "
    print d "Processing '\''/srv/fido/in/T" i ".TIC'\''"
    print d "TIC file for '\''" name "'\'' in area UTILS from 2:240/5.0"
    print d "File: " name " (4096 bytes) in area UTILS, from 2:240/5.0"
    print d "Desc: a file of the day"
    print d "Placed as '\''/srv/fido/files/utils/" name "'\''"
    print d "Not forwarded to 2:240/5.0: the sender"
    for (k = 6; k <= 7; k++) {
      print d "Forward from 2:240/1.0 to 2:240/" k ".0 (/srv/fido/out/ZV0000" k "A.TIC)"
      print d "Creating file attach line in flow file '\''/srv/fido/bso/00f0000" k ".dlo'\''"
    }
    n += 10
  }
}' > zovek.log
best() {  # the best of three wall times of the command, in seconds
  local b=""
  for _ in 1 2 3; do
    local s e
    s=$(date +%s.%N)
    "$@" >"$dir/out" || true  # not /dev/null: grep stops at its first match there
    e=$(date +%s.%N)
    b=$(echo "$s $e $b" | awk '{ t = $2 - $1; if ($3 == "" || t < $3) t = t; else t = $3; print t }')
  done
  echo "$b"
}
size=$(du -h zovek.log | cut -f1)
why=$(best "$zovek" why wanted.zip)
grep=$(best grep -c -i WANTED.ZIP zovek.log)
echo "zovek why over zovek.log of $(wc -l <zovek.log) lines ($size):"
printf '  zovek why %.3f s, grep -c -i %.3f s: %.2fx\n' "$why" "$grep" "$(echo "$why $grep" | awk '{ print $1 / $2 }')"
gzip -c zovek.log > zovek.log.1.gz
: > zovek.log
why=$(best "$zovek" why wanted.zip)
grep=$(best zgrep -c -i WANTED.ZIP zovek.log.1.gz)
echo "the same lines as zovek.log.1.gz ($(du -h zovek.log.1.gz | cut -f1)):"
printf '  zovek why %.3f s, zgrep -c -i %.3f s: %.2fx\n' "$why" "$grep" "$(echo "$why $grep" | awk '{ print $1 / $2 }')"
