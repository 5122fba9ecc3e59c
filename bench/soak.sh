#!/usr/bin/env bash
# A soak run: the demo's discs and changer, 20 simulated nodes that each keep
# one request out and collect its answer as a node does, for SOAK_SECONDS.
# Requests mix copies from indexed changer discs, a plain drive and the file
# system, chained lines, SHELL, CHECKFILES and XDISK; five nodes also have a
# repeating event. At the end it checks that every request was answered
# exactly once and every copy is byte-identical, and prints the server's CPU
# per request, its RSS and its open files at start and end.
#   bench/soak.sh [SECONDS] [NODES]      (make soak)
set -euo pipefail
seconds=${1:-${SOAK_SECONDS:-180}}
nodes=${2:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${BVX_BIN:-$root/build}
dir=$(mktemp -d /tmp/bvx-soak-XXXXXX)
server=
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT

BVX_BIN=$bin "$root/tools/make-demo.sh" "$dir" >/dev/null
cd "$dir"
for n in $(seq 1 "$nodes"); do mkdir -p "nodes/node$n" "nodes/event$n"; done
"$bin/brevix2" </dev/null >server.log 2>server.err &
server=$!
until grep -q "Ready." server.log 2>/dev/null; do
    kill -0 "$server" 2>/dev/null || { cat server.err; echo "soak: the server did not start"; exit 1; }
    sleep 0.2
done
fds_start=$(ls /proc/$server/fd | wc -l)

# The request of turn $2 for node $1; every request says its own id in a
# SHELL line, so its answer can be told from every other.
request() {
    local node=$1 turn=$2 to="F:\\NODE$1\\"
    printf 'COMPATH F:\\NODE%s\nBPS 28800\nSHELL REM id-%s-%s\n' "$node" "$node" "$turn"
    case $(( turn % 6 )) in
        0) printf 'COPY @3 D:\\GAMES\\DOOM.ZIP %sC%s.ZIP\n+COPY @1 D:\\DOCS\\README %sR%s.TXT\n' "$to" "$turn" "$to" "$turn" ;;
        1) printf 'COPY E:\\UTIL\\PKZIP.EXE %sP%s.EXE\n' "$to" "$turn" ;;
        2) printf 'SHELL ECHO node %s turn %s > F:\\NODE%s\\SHELL.TXT\n' "$node" "$turn" "$node" ;;
        3) printf 'CHECKFILES F:\\NODE%s\\SHELL.TXT\nCOPY @1 D:\\DOCS\\MANUAL.TXT %sM%s.TXT\n' "$node" "$to" "$turn" ;;
        4) printf 'XDISK D 3\nCOPY @3 D:\\OLD\\GAMES\\DOOM.ZIP %sO%s.ZIP\n' "$to" "$turn" ;;
        5) printf 'COPY %s/plain/UTIL/ARJ.EXE %sA%s.EXE\n' "$dir" "$to" "$turn" ;;
    esac
}

# Where each copy of turn $2 came from, to compare it with.
copies() {
    local node=$1 turn=$2 d=nodes/node$1
    case $(( turn % 6 )) in
        0) echo "discs/disc3/GAMES/DOOM.ZIP $d/C$turn.ZIP"; echo "discs/disc1/DOCS/README $d/R$turn.TXT" ;;
        1) echo "plain/UTIL/PKZIP.EXE $d/P$turn.EXE" ;;
        3) echo "discs/disc1/DOCS/MANUAL.TXT $d/M$turn.TXT" ;;
        4) echo "discs/disc3/OLD/GAMES/DOOM.ZIP $d/O$turn.ZIP" ;;
        5) echo "plain/UTIL/ARJ.EXE $d/A$turn.EXE" ;;
    esac
}

node() {
    local n=$1 turn=0 end=$(( $(date +%s) + seconds ))
    while [ "$(date +%s)" -lt "$end" ]; do
        turn=$(( turn + 1 ))
        echo "id-$n-$turn" >> "sent.$n"
        if ! request "$n" "$turn" | "$bin/bvx-submit" . "NODE$n.BVX" --wait "nodes/node$n" --timeout 120 \
                >> "answers.$n" 2>> "submit.$n"; then
            echo "node $n turn $turn: no clean answer" >> failures
        fi
        copies "$n" "$turn" | while read -r source copy; do
            cmp -s "$source" "$copy" || echo "node $n turn $turn: $copy differs from $source" >> failures
            rm -f "$copy"
        done
    done
}

# Answers to the events arrive in their own directories; collected as they come.
collectEvents() {
    while [ ! -f stop-collecting ]; do
        for flag in nodes/event*/response.flg nodes/event*/startdl.flg nodes/event*/event.flg; do
            [ -f "$flag" ] && { cat "$flag" >> event-answers; rm -f "$flag"; }
        done
        sleep 0.5
    done
}

for n in $(seq 1 5); do
    printf 'COMPATH F:\\EVENT%s\nEVENT NOW 0:01\nCOMPATH F:\\EVENT%s\nSHELL REM event-%s\nCOPY E:\\UTIL\\ARJ.EXE F:\\EVENT%s\\\n' \
        "$n" "$n" "$n" "$n" | "$bin/bvx-submit" . "EVENT$n.BVX" >/dev/null
done
collectEvents &
collector=$!
touch failures
pids=()
for n in $(seq 1 "$nodes"); do
    node "$n" &
    pids+=($!)
done
wait "${pids[@]}" || true
touch stop-collecting
wait "$collector" || true

cpu=$(awk '{print ($14+$15)/100}' /proc/$server/stat)
rss=$(awk '/VmRSS/ {print $2}' /proc/$server/status)
fds_end=$(ls /proc/$server/fd | wc -l)
kill -TERM "$server"
wait "$server" || true
server=

sent=$(cat sent.* | wc -l)
answered=$(cat answers.* | grep -o 'REM id-[0-9]*-[0-9]*' | sort | uniq -c)
once=$(echo "$answered" | awk '$1 == 1' | wc -l)
twice=$(echo "$answered" | awk '$1 > 1' | wc -l)
events=$(grep -c 'REM event-' event-answers 2>/dev/null || true)
printf 'soak: %d s, %d nodes: %d requests sent, %d answered once, %d answered more than once, %d event runs answered\n' \
    "$seconds" "$nodes" "$sent" "$once" "$twice" "$events"
printf 'soak: server CPU %.2f s (%.2f ms per request), RSS %.1f MiB, open files %d at start and %d at the end\n' \
    "$cpu" "$(echo "$cpu * 1000 / ($sent + 1)" | bc -l)" "$(echo "$rss / 1024" | bc -l)" "$fds_start" "$fds_end"
status=0
if [ -s failures ]; then echo "soak: failures:"; head -20 failures; status=1; fi
[ "$once" -eq "$sent" ] && [ "$twice" -eq 0 ] || { echo "soak: not every request was answered exactly once"; status=1; }
[ "$fds_start" -eq "$fds_end" ] || { echo "soak: the server's open files changed"; status=1; }
grep -h "ERROR" server.log | grep -v "not found" | head -5 || true
exit $status
