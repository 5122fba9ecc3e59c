#!/usr/bin/env bash
# What an answer costs with many node directories on the answer drive against
# few: the real server headless, drive F: holding 20 or 250 node directories
# (node1, node2, ...), requests answered to them with COMPATH as written
# (F:\node1) or in DOS case (F:\NODE1). Every node first gets one request, not
# counted (the server finds each answer directory once); then REQUESTS are
# served in waves of 20, one request per node, each node collecting its answer
# before the next wave, as a node does. The server's CPU over the waves is read
# from /proc/PID/schedstat (user and system time in nanoseconds). Prints CPU per
# request at 250 nodes against 20 for each COMPATH case against its goal, the
# medians of ROUNDS paired runs (which of a pair goes first alternates).
# Usage: bench/nodes.sh [REQUESTS] [ROUNDS]   (the server binary: build/brevix2)
set -euo pipefail
requests=${1:-300}
rounds=${2:-3}
wave=20
binary=$(realpath "${BVX_BINARY:-build/brevix2}")
sent=0

cpuNanoseconds() { awk '{print $1}' "/proc/$server/schedstat"; }

# Drops one request for each node number given, all at once, and waits until
# each of those nodes has its answer; then collects (removes) the answers.
serveWave() {
  local case=$1 node name
  shift
  for node in "$@"; do
    name=node$node
    [ "$case" = dos ] && name=NODE$node
    sent=$((sent + 1))
    printf 'COMPATH F:\\%s\r\nSHELL REM\r\n' "$name" > "R$sent.tmp"
  done
  perl -e 'rename($_, s/\.tmp$/.BVX/r) for glob "R*.tmp"'  # all at once, one process
  for node in "$@"; do
    until [ -f "nodes/node$node/response.flg" ]; do sleep 0.02; done
  done
  for node in "$@"; do rm "nodes/node$node/response.flg"; done
}

# One configuration, in a fresh server directory removed at the end (run it
# in a subshell): prints the server's CPU per request over the waves, in ms.
measure() {
  local nodes=$1 case=$2 before after first i
  server=
  dir=$(mktemp -d /tmp/bvx-nodes-XXXXXX)
  trap 'if [ -n "$server" ]; then kill $server 2>/dev/null && wait $server 2>/dev/null; fi; rm -rf "$dir"' EXIT
  for i in $(seq 1 "$nodes"); do mkdir -p "$dir/nodes/node$i"; done
  echo "F: $dir/nodes" > "$dir/drives.cfg"
  cd "$dir"
  "$binary" /N </dev/null >server.log 2>&1 &
  server=$!
  until grep -qs Ready server.log; do
    kill -0 "$server" 2>/dev/null || { cat server.log >&2; echo "nodes.sh: the server did not start" >&2; exit 1; }
    sleep 0.1
  done
  serveWave "$case" $(seq 1 "$nodes")
  before=$(cpuNanoseconds)
  for first in $(seq 0 "$wave" $((requests - 1))); do
    serveWave "$case" $(for i in $(seq "$first" $((first + wave - 1))); do echo $((i % nodes + 1)); done)
  done
  after=$(cpuNanoseconds)
  echo "$after $before $requests" | awk '{printf "%.4f\n", ($1 - $2) / 1e6 / $3}'
}

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
verdict() { awk -v r="$1" -v g="$2" 'BEGIN { print r <= g ? "met" : "NOT met" }'; }

requests=$(( (requests + wave - 1) / wave * wave ))  # whole waves
declare -A ratios
for round in $(seq 1 "$rounds"); do
  for case in exact dos; do
    if [ $((round % 2)) = 1 ]; then  # which goes first alternates
      few=$(measure 20 "$case"); many=$(measure 250 "$case")
    else
      many=$(measure 250 "$case"); few=$(measure 20 "$case")
    fi
    echo "round $round, COMPATH in $case case, $requests requests: CPU per request $few ms with 20 nodes, $many ms with 250"
    ratios[$case]+=" $(echo "$many / $few" | bc -l)"
  done
done
for case in exact dos; do
  example='F:\node1'
  [ "$case" = dos ] && example='F:\NODE1'
  r=$(median ${ratios[$case]})
  printf 'CPU per request, 250 nodes against 20, COMPATH %s for node1: %.2fx (goal: at most 1.1x, %s)\n' \
    "$example" "$r" "$(verdict "$r" 1.1)"
done
