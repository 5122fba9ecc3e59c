#!/bin/sh
# The demo's node simulator: three nodes that each submit a request every few
# seconds (copies from the changer and the plain drive, chained lines, SHELL,
# CHECKFILES, XDISK, a copy that fails, and one repeating EVENT), collect
# their answers into nodes/nodeN/answers.log as a node would, and stop when
# the server has stopped (noserver.flg) or when killed.
#   tools/demo-nodes.sh DEMODIR [SECONDS-BETWEEN-REQUESTS]
set -eu
demo=$(cd "${1:-demo}" && pwd)
pause=${2:-3}
bin=${BVX_BIN:-$(cd "$(dirname "$0")/../build" && pwd)}
cd "$demo"

# Moves a node's answer flags into its log, as the node collects them.
collect() {
    for flag in startdl.flg response.flg event.flg; do
        if [ -f "nodes/node$1/$flag" ]; then
            { echo "--- $flag $(date +%T)"; tr -d '\r' < "nodes/node$1/$flag"; echo; } >> "nodes/node$1/answers.log"
            rm -f "nodes/node$1/$flag"
        fi
    done
}

# The request of turn $2 for node $1: one line per argument.
request() {
    node=$1
    to="F:\\NODE$node\\"
    printf 'COMPATH F:\\NODE%s\n' "$node"
    printf 'BPS %s\n' "$(( (node * 9600) + 4800 ))"
    case $(( $2 % 7 )) in
        0) printf 'COPY @3 D:\\GAMES\\DOOM.ZIP %s\n+COPY @1 D:\\DOCS\\README %s\n' "$to" "$to" ;;
        1) printf 'COPY E:\\UTIL\\PKZIP.EXE %s\nCOPY E:\\UTIL\\ARJ.EXE %s\n' "$to" "$to" ;;
        2) printf 'SHELL ECHO node %s was here at turn %s > F:\\NODE%s\\SHELL.TXT\n' "$node" "$2" "$node" ;;
        3) printf 'CHECKFILES F:\\NODE%s\\PKZIP.EXE\nCOPY @1 D:\\DOCS\\MANUAL.TXT %s\n' "$node" "$to" ;;
        4) printf 'XDISK D 3\nCOPY @3 D:\\OLD\\GAMES\\DOOM.ZIP %s\n' "$to" ;;
        5) printf 'COPY @3 D:\\GAMES\\ZORK.ZIP %s\n+COPY @3 D:\\GAMES\\NOSUCH.ZIP %s\n' "$to" "$to" ;;
        6) printf 'COPY @1 D:\\DOCS\\README %s\n' "$to" ;;
    esac
}

# The server's start: noserver.flg goes down (the demo begins without it,
# so wait for the configuration table the first start writes).
while [ ! -f CTL/_GSET.DBF ]; do sleep 1; done

# Node 3's repeating event: every minute it is handed back as a request, and
# the COMPATH after the EVENT line makes each run answer the node.
printf 'COMPATH F:\\NODE3\nEVENT NOW 0:01\nCOMPATH F:\\NODE3\nSHELL ECHO event ran > F:\\NODE3\\EVENT.TXT\nCOPY E:\\UTIL\\ARJ.EXE F:\\NODE3\\\n' |
    "$bin/bvx-submit" . EVENT3.BVX >/dev/null 2>&1 || true

turn=0
while [ ! -f noserver.flg ]; do
    for node in 1 2 3; do
        collect "$node"
        # A node has one request out at a time.
        [ -f "NODE$node.BVX" ] && continue
        request "$node" $(( turn + node )) | "$bin/bvx-submit" . "NODE$node.BVX" >/dev/null 2>&1 || true
    done
    turn=$(( turn + 1 ))
    sleep "$pause"
done
for node in 1 2 3; do collect "$node"; done
