#!/usr/bin/env bash
# The server against the floor of its work: a burst of N one-line requests
# served by the real server (bench/burst.sh, from the first request taken to
# the last answer) and by bvx-floor (only the durable file operations each
# request needs), alternating in the same run on the same file system. Prints
# the median ratios against their goals: server/floor time at 1 000 and 10 000
# requests, the server's CPU per request at 10 000 against 1 000, and, when
# strace is installed, system calls per request against the floor's.
# Usage: bench/floor.sh [ROUNDS]   (programs: build/brevix2, build/bench/bvx-floor)
set -euo pipefail
rounds=${1:-3}
here=$(dirname "$0")
floor=$(realpath "${BVX_FLOOR:-build/bench/bvx-floor}")
figure() { sed -E "s/.*$1 ([0-9.]+) .*/\1/"; }
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
verdict() { awk -v r="$1" -v g="$3" -v k="$2" 'BEGIN { ok = (k == "at most") ? r <= g : r >= g; print ok ? "met" : "NOT met" }'; }

# A directory with N request files as burst.sh drops them and the node directories they answer to.
floorRun() {
  local count=$1 dir
  dir=$(mktemp -d /tmp/bvx-floor-XXXXXX)
  perl -e 'my ($d, $n) = @ARGV; for my $i (1 .. $n) { mkdir "$d/nodes"; mkdir "$d/nodes/N$i";
           open(my $f, ">", "$d/R$i.BVX") or die; print $f "COMPATH F:\\N$i\r\nSHELL REM\r\n"; close $f }' "$dir" "$count"
  shift
  "$@" "$floor" "$dir"
  rm -rf "$dir"
}

declare -A ratios cpu
for count in 1000 10000; do
  for round in $(seq 1 "$rounds"); do
    server=$("$here/burst.sh" "$count" N 0)
    floorSeconds=$(floorRun "$count")
    echo "$server"
    echo "floor: $count requests in $floorSeconds s"
    ratios[$count]+=" $(echo "$(echo "$server" | figure 'served in') / $floorSeconds" | bc -l)"
    cpu[$count]+=" $(echo "$server" | sed -E 's/.*\(([0-9.]+) ms per request.*/\1/')"
  done
done
for count in 1000 10000; do
  r=$(median ${ratios[$count]})
  printf 'server/floor, %d requests: %.2fx (goal: at most 1.1x, %s)\n' "$count" "$r" "$(verdict "$r" 'at most' 1.1)"
done
q=$(echo "$(median ${cpu[10000]}) / $(median ${cpu[1000]})" | bc -l)
printf 'CPU per request, 10000 against 1000 waiting: %.2fx (goal: at most 1.1x, %s)\n' "$q" "$(verdict "$q" 'at most' 1.1)"

if ! command -v strace >/dev/null; then
  echo "system calls per request: skipped, strace is missing (Debian package strace)"
  exit 0
fi
calls() { awk '$NF == "total" {print $4}' "$1"; }
trace=$(mktemp /tmp/bvx-floor-strace-XXXXXX)
BVX_STRACE=$trace "$here/burst.sh" 1000 N 0 >/dev/null
serverCalls=$(calls "$trace")
floorRun 1000 strace -f -c -o "$trace" >/dev/null
floorCalls=$(calls "$trace")
rm -f "$trace"
s=$(echo "$serverCalls / $floorCalls" | bc -l)
printf 'system calls per request: server %.1f, floor %.1f: %.2fx (goal: at most 1.5x, %s)\n' \
  "$(echo "$serverCalls / 1000" | bc -l)" "$(echo "$floorCalls / 1000" | bc -l)" "$s" "$(verdict "$s" 'at most' 1.5)"
