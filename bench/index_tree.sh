#!/usr/bin/env bash
# Indexing against the file system's own walk: builds a tree of N small files
# under /tmp, then times `bvx-index disc TREE NDXFILE` and `bvx-index /C` (a
# drive-table row whose index table is missing) against
#   find TREE -type f -printf '%s %T@ %p\n' | sort
# which reads every file's size and date as the indexer must. The runs
# alternate (indexer, find, indexer, find ...); each ratio is the median of the
# pairwise ratios of wall time, and the indexer's peak RSS is its largest.
# Usage: bench/index_tree.sh [N ...]   (default 200000 1000000; RUNS=3;
#        the indexer binary: build/bvx-index or BVX_INDEX; BVX_INDEX_BEFORE:
#        an older build measured on the same trees in the same run)
set -euo pipefail
runs=${RUNS:-3}
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(200000 1000000)
indexers=("$(realpath "${BVX_INDEX:-build/bvx-index}")")
[ -z "${BVX_INDEX_BEFORE:-}" ] || indexers+=("$(realpath "$BVX_INDEX_BEFORE")")
work=$(mktemp -d /tmp/bvx-index-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

# N files, 500 to a directory, 20 directories under each top directory:
# names as a CD-ROM has them, a few bytes each.
make_tree() {
  perl -e 'my ($root, $n) = @ARGV; mkdir $root;
           for (my $i = 0; $i < $n; ++$i) {
             my $top = sprintf("%s/AREA%03d", $root, $i / 10000);
             my $dir = sprintf("%s/DIR%05d", $top, $i / 500);
             if ($i % 10000 == 0) { mkdir $top or die "$top: $!"; }
             if ($i % 500 == 0) { mkdir $dir or die "$dir: $!"; }
             open(my $f, ">", sprintf("%s/F%07d.%s", $dir, $i, ("ZIP", "TXT", "ARJ", "GIF")[$i % 4])) or die "$!";
             print $f $i; close $f;
           }' "$1" "$2"
}

# Wall seconds and peak RSS (KiB) of one run: "SECONDS KIB".
measure() {
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || { cat "$work/stderr" >&2; exit 1; }
  tail -n 1 "$work/time"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Runs the indexer command and find|sort in turn; prints the figures.
compare() {
  local label=$1; shift
  local ratios=() walls=() rss=0
  measure "$@" >/dev/null  # warm-up, with the walk below it
  measure sh -c "find '$tree' -type f -printf '%s %T@ %p\n' | sort" >/dev/null
  for _ in $(seq 1 "$runs"); do
    read -r own kib < <(measure "$@")
    read -r floor _ < <(measure sh -c "find '$tree' -type f -printf '%s %T@ %p\n' | sort")
    ratios+=("$(echo "$own / $floor" | bc -l)")
    walls+=("$own $floor")
    [ "$kib" -gt "$rss" ] && rss=$kib
  done
  printf '%-5s %8d files: bvx-index / find|sort %.2f (median of %d; %.2f s against %.2f s), peak RSS %.1f MiB\n' \
    "$label" "$n" "$(printf '%s\n' "${ratios[@]}" | median)" "$runs" \
    "$(printf '%s\n' "${walls[@]}" | awk '{print $1}' | median)" \
    "$(printf '%s\n' "${walls[@]}" | awk '{print $2}' | median)" "$(echo "$rss / 1024" | bc -l)"
}

for n in "${sizes[@]}"; do
  tree="$work/tree$n"
  server="$work/server$n"
  make_tree "$tree" "$n"
  mkdir -p "$server"
  cd "$server"
  echo "E: $tree" > drives.cfg
  "${indexers[0]}" add E 0 TREE >/dev/null
  for indexer in "${indexers[@]}"; do
    echo "$indexer:"
    compare "disc" "$indexer" disc "$tree" TREE
    # /C writes only the index tables that are missing: remove it first.
    compare "/C" sh -c "rm -f DISKINFO/TREE.DBF DISKINFO/TREE.CDX; exec '$indexer' /C"
  done
  cd /
  rm -rf "$tree" "$server"
done
