#!/bin/sh
# Lays out a demo server directory: a changer drive D: with two discs (disc
# images are plain folders here; the changer program switches a symlink), a
# plain drive E:, the nodes' answer directories on F:, the drive table, and
# the companion indexer linked as KVT_DOS.EXE, so that the server's own
# start-up indexes the discs. tools/demo-nodes.sh then plays the nodes.
set -eu
demo=${1:-demo}
bin=${BVX_BIN:-$(cd "$(dirname "$0")/../build" && pwd)}
rm -rf "$demo"
mkdir -p "$demo"
demo=$(cd "$demo" && pwd)
cd "$demo"

mkdir -p discs/disc1/DOCS discs/disc3/GAMES discs/disc3/OLD/GAMES cdrom plain/UTIL nodes/node1 nodes/node2 nodes/node3
head -c 300000 /dev/urandom > discs/disc3/GAMES/DOOM.ZIP
head -c 120000 /dev/urandom > discs/disc3/OLD/GAMES/DOOM.ZIP
head -c 80000 /dev/urandom > discs/disc3/GAMES/ZORK.ZIP
head -c 5000 /dev/urandom > "discs/disc3/GAMES/read me first.txt"   # a name a DOS node cannot request
printf 'Brevix/2 demo disc 1\r\n' > discs/disc1/DOCS/README
head -c 20000 /dev/urandom > discs/disc1/DOCS/MANUAL.TXT
head -c 50000 /dev/urandom > plain/UTIL/PKZIP.EXE
head -c 30000 /dev/urandom > plain/UTIL/ARJ.EXE
ln -s "$demo/discs/disc1" cdrom/changer

cat > drives.cfg <<CFG
# DOS drive letters of this demo
C: $demo
D: $demo/cdrom/changer
E: $demo/plain
F: $demo/nodes
CFG

# The disc-change program named by the default template "XDISC %DRIVE% %DISKNUM%".
cat > xdisc <<'SH'
#!/bin/sh
# Loads disc $2 behind drive $1: points the changer's folder at that disc.
here=$(cd "$(dirname "$0")" && pwd)
[ -d "$here/discs/disc$2" ] || exit 1
ln -sfn "$here/discs/disc$2" "$here/cdrom/changer"
SH
chmod +x xdisc

# The drive table only: the server's start-up runs KVT_DOS.EXE /C, which
# indexes every disc whose index table is missing.
ln -s "$bin/bvx-index" KVT_DOS.EXE
"$bin/bvx-index" add D 1 DISC0001.DBF >/dev/null
"$bin/bvx-index" add D 3 DISC0003.DBF >/dev/null
"$bin/bvx-index" add E 0 PLAIN_E.DBF >/dev/null

echo "Demo server directory: $demo"
echo "Nodes' answers are kept in $demo/nodes/node*/answers.log."
