#!/usr/bin/env bash
# A burst of requests with answers waiting in the outbox for nodes that are
# gone, against the same burst with none: what the waiting answers cost.
# Runs bench/burst.sh both ways, alternating, and prints the median ratios of
# the server's CPU and of the time from the first request taken to the last answer.
# Usage: bench/waiting_answers.sh [REQUESTS] [WAITING] [ROUNDS]
set -euo pipefail
requests=${1:-300}
waiting=${2:-2000}
rounds=${3:-3}
here=$(dirname "$0")
figure() { sed -E "s/.*$1 ([0-9.]+) s.*/\1/"; }
cpuRatios=() wallRatios=()
for round in $(seq 1 "$rounds"); do
  none=$("$here/burst.sh" "$requests" N 0)
  some=$("$here/burst.sh" "$requests" N "$waiting")
  echo "$none"
  echo "$some"
  cpuRatios+=("$(echo "$(echo "$some" | figure 'server CPU') / $(echo "$none" | figure 'server CPU')" | bc -l)")
  wallRatios+=("$(echo "$(echo "$some" | figure 'served in') / $(echo "$none" | figure 'served in')" | bc -l)")
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
printf 'waiting %d against none, %d requests: server CPU %.2fx, serving time %.2fx (medians of %d rounds)\n' \
  "$waiting" "$requests" "$(median "${cpuRatios[@]}")" "$(median "${wallRatios[@]}")" "$rounds"
