#!/usr/bin/env bash
# What an answer costs with many node directories on the answer drive against
# few: four real servers headless side by side, drive F: of each holding 20 or
# 250 node directories (node1, node2, ...), requests answered with COMPATH as
# written (F:\node1) or in DOS case (F:\NODE1).
#
# The four are served the same waves in the same minutes, so the machine's
# load and the file system's state are the same for each. (Run one after the
# other, a run paid for what ran before it: on ext4 without a journal, making
# a file passes over every inode freed in the last minutes, and the 250-node
# run's uncounted first answers were 250 against 20.) A wave is one one-line
# request for each of 20 nodes of a server (the nodes taken in turn), dropped
# at once, each answer awaited and then all collected, as nodes do. First
# uncounted waves to the four at once, as many as it takes to give each of 250
# nodes one request (the server finds each answer directory once), the same
# for all four; then REQUESTS in measured waves, each to one server after the
# other. The servers' CPU over the measured waves comes from
# /proc/PID/schedstat (user and system time in nanoseconds). Prints CPU per
# request of each and, for each COMPATH case, 250 nodes against 20; at the end
# the medians of ROUNDS rounds' ratios against the goal.
# Usage: bench/nodes.sh [REQUESTS] [ROUNDS]   (the server binary: build/brevix2)
set -euo pipefail
requests=${1:-300}
rounds=${2:-3}
wave=20
most=250
binary=$(realpath "${BVX_BINARY:-build/brevix2}")
scratch=$(mktemp -d /tmp/bvx-nodes-XXXXXX)
servers=()  # pids of the round's servers
finish() {
  local pid
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  rm -rf "$scratch"
}
trap finish EXIT

# The round's four servers, by index: node count and COMPATH case.
nodes=(20 "$most" 20 "$most")
cases=(exact exact dos dos)
dirs=()
sent=0

# Lays out server directory K with its nodes and starts its server.
startServer() {
  local k=$1 dir i
  dir=$scratch/server$k-${nodes[$k]}-${cases[$k]}
  for i in $(seq 1 "${nodes[$k]}"); do mkdir -p "$dir/nodes/node$i"; done
  echo "F: $dir/nodes" > "$dir/drives.cfg"
  (cd "$dir" && exec "$binary" /N </dev/null >server.log 2>&1) &
  servers[k]=$!
  dirs[k]=$dir
}

awaitReady() {
  local k=$1
  until grep -qs Ready "${dirs[$k]}/server.log"; do
    kill -0 "${servers[$k]}" 2>/dev/null || { cat "${dirs[$k]}/server.log" >&2; echo "nodes.sh: a server did not start" >&2; exit 1; }
    sleep 0.1
  done
}

cpuNanoseconds() { awk '{print $1}' "/proc/${servers[$1]}/schedstat"; }

# Node I of wave W at server K: the nodes taken in turn.
nodeOf() { echo $(( ($2 * wave + $3) % nodes[$1] + 1 )); }

# Wave W at server K: one request for each of 20 nodes, dropped at once.
dropWave() {
  local k=$1 w=$2 i node name
  for i in $(seq 0 $((wave - 1))); do
    node=$(nodeOf "$k" "$w" "$i")
    name=node$node
    [ "${cases[$k]}" = dos ] && name=NODE$node
    sent=$((sent + 1))
    printf 'COMPATH F:\\%s\r\nSHELL REM\r\n' "$name" > "${dirs[$k]}/R$sent.tmp"
  done
  perl -e 'rename($_, s/\.tmp$/.BVX/r) for @ARGV' "${dirs[$k]}"/R*.tmp  # all at once, one process
}

# Waits for each answer of wave W at server K, then collects them all.
collectWave() {
  local k=$1 w=$2 i node
  for i in $(seq 0 $((wave - 1))); do
    node=$(nodeOf "$k" "$w" "$i")
    until [ -f "${dirs[$k]}/nodes/node$node/response.flg" ]; do sleep 0.02; done
  done
  for i in $(seq 0 $((wave - 1))); do rm "${dirs[$k]}/nodes/node$(nodeOf "$k" "$w" "$i")/response.flg"; done
}

# A measured wave W goes to each server in turn, the first one rotating, so
# that a server works on its part alone. Served to the four at once, the
# servers whose scans came later paid for the others' work, the same ones all
# through a round: two identical servers differed by up to 1.5x.
serveWave() {
  local w=$1 i k
  for i in 0 1 2 3; do
    k=$(( (w + i) % 4 ))
    dropWave "$k" "$w"
    collectWave "$k" "$w"
  done
}

# An uncounted wave goes to the four at once.
warmWave() {
  local w=$1 k
  for k in 0 1 2 3; do dropWave "$k" "$w"; done
  for k in 0 1 2 3; do collectWave "$k" "$w"; done
}

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int(NR / 2) + 1]}'; }  # of an even count, the higher middle one
verdict() { awk -v r="$1" -v g="$2" 'BEGIN { print r <= g ? "met" : "NOT met" }'; }

warmups=$(( (most + wave - 1) / wave ))  # every node of the 250 once
measured=$(( (requests + wave - 1) / wave ))
requests=$((measured * wave))
declare -A ratios
for round in $(seq 1 "$rounds"); do
  for k in 0 1 2 3; do startServer "$k"; done
  for k in 0 1 2 3; do awaitReady "$k"; done
  for w in $(seq 0 $((warmups - 1))); do warmWave "$w"; done
  before=()
  for k in 0 1 2 3; do before[k]=$(cpuNanoseconds "$k"); done
  for w in $(seq "$warmups" $((warmups + measured - 1))); do serveWave "$w"; done
  per=()
  for k in 0 1 2 3; do
    per[k]=$(echo "$(cpuNanoseconds "$k") ${before[$k]} $requests" | awk '{printf "%.4f", ($1 - $2) / 1e6 / $3}')
  done
  for k in 0 1 2 3; do kill "${servers[$k]}" && wait "${servers[$k]}" 2>/dev/null || true; done
  servers=()
  rm -rf "${dirs[@]}"
  for k in 0 2; do
    echo "round $round, COMPATH in ${cases[$k]} case, $requests requests: CPU per request ${per[$k]} ms with 20 nodes, ${per[$((k + 1))]} ms with $most"
    ratios[${cases[$k]}]+=" $(echo "${per[$((k + 1))]} / ${per[$k]}" | bc -l)"
  done
done
for case in exact dos; do
  example='F:\node1'
  [ "$case" = dos ] && example='F:\NODE1'
  r=$(median ${ratios[$case]})
  printf 'CPU per request, %d nodes against 20, COMPATH %s for node1: %.2fx (rounds:%s; goal: at most 1.1x, %s)\n' \
    "$most" "$example" "$r" "$(printf ' %.2f' ${ratios[$case]})" "$(verdict "$r" 1.1)"
done
