#!/bin/sh
# Lays out a demo server directory: a changer drive D: with two discs (disc
# images are plain folders here; the changer program switches a symlink), a
# plain drive E:, the nodes' answer directories on F:, the disc library
# tables, and a first request from node 1 waiting to be served.
set -eu
demo=${1:-demo}
bin=${BVX_BIN:-$(cd "$(dirname "$0")/../build" && pwd)}
rm -rf "$demo"
mkdir -p "$demo"
demo=$(cd "$demo" && pwd)
cd "$demo"

mkdir -p discs/disc1/DOCS discs/disc3/GAMES discs/disc3/OLD/GAMES cdrom plain/UTIL nodes/node1 nodes/node2
head -c 300000 /dev/urandom > discs/disc3/GAMES/DOOM.ZIP
head -c 120000 /dev/urandom > discs/disc3/OLD/GAMES/DOOM.ZIP
printf 'Brevix/2 demo disc 1\r\n' > discs/disc1/DOCS/README
head -c 50000 /dev/urandom > plain/UTIL/PKZIP.EXE
ln -s "$demo/discs/disc1" cdrom/changer

cat > drives.cfg <<CFG
# DOS drive letters of this demo
D: $demo/cdrom/changer
E: $demo/plain
F: $demo/nodes
CFG

# The disc-change program named by the default template "XDISC %DRIVE% %DISKNUM%".
cat > xdisc <<'SH'
#!/bin/sh
# Loads disc $2 behind drive $1: points the changer's folder at that disc.
here=$(cd "$(dirname "$0")" && pwd)
[ -d "$here/discs/disc$2" ] && ln -sfn "$here/discs/disc$2" "$here/cdrom/changer"
exit 0
SH
chmod +x xdisc

"$bin/bvx-index" disc discs/disc1 'DISKINFO\DISC0001.DBF' >/dev/null
"$bin/bvx-index" disc discs/disc3 'DISKINFO\DISC0003.DBF' >/dev/null
"$bin/bvx-index" disc plain 'DISKINFO\PLAIN_E.DBF' >/dev/null
"$bin/bvx-index" drive D 1 DISC0001.DBF >/dev/null
"$bin/bvx-index" drive D 3 DISC0003.DBF >/dev/null
"$bin/bvx-index" drive E 0 PLAIN_E.DBF >/dev/null

printf 'COMPATH F:\\NODE1\r\nBPS 14400\r\nCOPY @3 D:\\GAMES\\DOOM.ZIP F:\\NODE1\\\r\n+COPY @1 D:\\DOCS\\README F:\\NODE1\\\r\nCOPY E:\\UTIL\\PKZIP.EXE F:\\NODE1\\\r\n' > NODE1.BVX
printf 'COMPATH F:\\NODE2\r\nSHELL ECHO hello from node 2 > F:\\NODE2\\HELLO.TXT\r\nEVENT NOW 0:01\r\nCOPY @3 D:\\OLD\\GAMES\\DOOM.ZIP F:\\NODE2\\\r\n' > NODE2.BVX

echo "Demo server directory: $demo"
echo "Drop more request files (*.BVX) there while the server runs; answers appear under $demo/nodes."
