#!/bin/sh
# bvx-node.sh -- a native Linux node: asks the Brevix/2 server for files and
# waits for the answer, through bvx-submit.
#   bvx-node.sh [-s SERVERDIR] [-n NODEDIR] [-d DOSNAME] [-r NAME] SOURCE...
#   bvx-node.sh -n /srv/bbs/nodes/node5 -d 'F:\NODE5' '@3 D:\GAMES\DOOM.ZIP' 'E:\UTIL\PKZIP.EXE'
# Each SOURCE becomes a COPY line into the node's directory. NODEDIR is where
# this script finds the answers; DOSNAME is the same directory as the server
# names it through its drives.cfg (by default the host path itself). The exit
# status is bvx-submit's: 0 when the response came without an ERROR: line.
# BVX_SUBMIT names bvx-submit when it is not on PATH; BVX_TIMEOUT the seconds to wait.
set -eu
server=/srv/brevix
node=$(pwd)
# The request's name must fit DOS's 8 characters and differ from every other
# request waiting: N, the process id in base 36 (at most 5 characters for
# any Linux pid), and two random characters for nodes on other machines.
base36() {
    n=$1 digits=0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ out=
    while [ "$n" -gt 0 ]; do
        out=$(printf '%s' "$digits" | cut -c $((n % 36 + 1)))$out
        n=$((n / 36))
    done
    printf '%s' "${out:-0}"
}
random=$(od -An -N2 -tu2 /dev/urandom | tr -d ' ')
name=N$(base36 $$)$(base36 $((random % 1296)) | sed 's/^.$/0&/')
dosname=
while getopts s:n:d:r: option; do
    case $option in
        s) server=$OPTARG ;;
        n) node=$OPTARG ;;
        d) dosname=$OPTARG ;;
        r) name=$OPTARG ;;
        *) echo "usage: $0 [-s SERVERDIR] [-n NODEDIR] [-d DOSNAME] [-r NAME] SOURCE..." >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || { echo "usage: $0 [-s SERVERDIR] [-n NODEDIR] [-d DOSNAME] [-r NAME] SOURCE..." >&2; exit 2; }
node=$(cd "$node" && pwd)
[ -n "$dosname" ] || dosname=$node
request=$(printf '%.8s' "$name").BVX  # -r NAME too is cut to 8
{
    # printf, not echo: some shells' echo reads the backslashes of DOS names.
    printf 'COMPATH %s\n' "$dosname"
    printf 'BPS 115200\n'
    for source in "$@"; do printf 'COPY %s %s\\\n' "$source" "$dosname"; done
} | exec "${BVX_SUBMIT:-bvx-submit}" "$server" "$request" --wait "$node" --timeout "${BVX_TIMEOUT:-600}"
