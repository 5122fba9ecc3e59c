#!/usr/bin/env bash
# Drops N requests at once into a fresh server directory and reports the
# server's CPU time and the wall time until the last one is answered. With
# WAITING, that many answers wait in the outbox first, undeliverable (their
# node directories do not exist), as they would for nodes that are gone.
# With BVX_STRACE=FILE, strace counts the server's system calls from the drop
# to the last answer into FILE (strace -c; BVX_STRACE_ARGS replaces -c).
# Usage: bench/burst.sh [N] [BEEP Y|N] [WAITING]   (the server binary: build/brevix2)
set -euo pipefail
count=${1:-1000}
beep=${2:-Y}
waiting=${3:-0}
binary=$(realpath "${BVX_BINARY:-build/brevix2}")
dir=$(mktemp -d /tmp/bvx-burst-XXXXXX)
trap 'kill $server 2>/dev/null && wait $server 2>/dev/null; rm -rf "$dir"' EXIT
mkdir -p "$dir/nodes"
echo "F: $dir/nodes" > "$dir/drives.cfg"
cd "$dir"
"$binary" /N </dev/null >server.log 2>&1 &
server=$!
until [ -f CTL/_GSET.DBF ] && grep -q Ready server.log; do sleep 0.1; done
if [ "$beep" = N ]; then
  kill $server; wait $server || true
  # BEEP is the second field of the configuration's one record: Y -> N.
  perl -e 'open(F,"+<","CTL/_GSET.DBF") or die; binmode F; read(F,$h,12); my $hl=unpack("v",substr($h,8,2));
           seek(F,$hl+2,0); print F "F"; close F'
  "$binary" /N </dev/null >server.log 2>&1 &
  server=$!
  until grep -q Ready server.log; do sleep 0.1; done
fi
for i in $(seq 1 "$count"); do mkdir -p "nodes/N$i"; done  # the nodes' directories are there already
if [ "$waiting" -gt 0 ]; then
  for i in $(seq 1 "$waiting"); do printf 'COMPATH F:\\GONE%d\r\nSHELL REM\r\n' "$i" > "G$i.tmp"; done
  perl -e 'rename($_, s/\.tmp$/.BVX/r) for glob "G*.tmp"'
  until [ "$(ls CTL/OUTBOX | wc -l)" -ge "$waiting" ] && [ -z "$(ls CTL/QUEUE)" ]; do sleep 0.2; done
  sleep 3  # the waiting answers' first retries are behind them
fi
cpuBefore=$(awk '{print $14+$15}' /proc/$server/stat)
for i in $(seq 1 "$count"); do
  printf 'COMPATH F:\\N%d\r\nSHELL REM\r\n' "$i" > "R$i.tmp"
done
if [ -n "${BVX_STRACE:-}" ]; then
  strace -f ${BVX_STRACE_ARGS:--c} -o "$BVX_STRACE" -p $server 2>/dev/null & tracer=$!
  sleep 1  # attached
fi
start=$(date +%s.%N)
perl -e 'rename($_, s/\.tmp$/.BVX/r) for glob "R*.tmp"'  # all at once, one process
# The first scan comes at the server's next 2-second tick: serving is timed from the first file taken.
until [ "$(ls R*.BVX 2>/dev/null | wc -l)" -lt "$count" ]; do sleep 0.01; done
taken=$(date +%s.%N)
until [ "$(ls nodes/*/response.flg 2>/dev/null | wc -l)" -ge "$count" ]; do sleep 0.05; done
end=$(date +%s.%N)
if [ -n "${BVX_STRACE:-}" ]; then kill -INT $tracer; wait $tracer || true; fi
cpu=$(awk -v before="$cpuBefore" '{print ($14+$15-before)/100}' /proc/$server/stat)
sleep 3  # idle passes after the burst
rss=$(awk '/VmRSS/ {print $2}' /proc/$server/status)
printf 'requests %d beep %s waiting %d: last answer after %.2f s wall (served in %.2f s), server CPU %.2f s (%.2f ms per request), idle RSS %.1f MiB\n' \
  "$count" "$beep" "$waiting" "$(echo "$end - $start" | bc)" "$(echo "$end - $taken" | bc)" "$cpu" \
  "$(echo "$cpu * 1000 / $count" | bc -l)" "$(echo "$rss / 1024" | bc -l)"
