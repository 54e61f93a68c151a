#!/bin/sh
# QLB-NET benchmark: the import of 10,000 reviews, arriving from a link in
# bundles, into a library of 20,000. The bundles are made by QLB-NET itself on
# a sending board (not timed); the receiving board's run is timed from start
# to exit (every review stored as the door stores one: under the lock, synced,
# with its bulletin entry) and its peak resident memory is reported.
#
#   bench/net_bench.sh [BUILD_DIR] [RUNS]   (defaults: build, 3)
#
# Target: under 64 MiB resident. The time has no target; it is reported per
# review beside the door's own save (bench/save_bench.sh).
set -eu

build=$(cd "${1:-build}" && pwd)
runs=${2:-3}
net="$build/QLB-NET"
gen="$build/qlb-generate"
for exe in "$net" "$gen"; do
  [ -x "$exe" ] || { echo "missing $exe: build targets QLB-NET and qlb_generate" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# board DIR ADDRESS LINK: a data directory with its two mail folders.
board() {
  mkdir -p "$1/data" "$1/in" "$1/out"
  printf 'net_address = %s\nnet_links = %s\nnet_outbound = %s\nnet_inbound = %s\n' \
    "$2" "$3" "$1/out" "$1/in" >"$1/data/QLB.CFG"
}
board "$work/send" 1:1/1 1:1/2
board "$work/origin" 1:1/2 1:1/1
"$gen" "$work/send/data" 10000 --seed 11 --blanks 0 >/dev/null
"$gen" "$work/origin/data" 20000 --seed 22 --blanks 0 >/dev/null
# The sender's bundles; the receiver's first run notes its own 20,000.
"$net" "$work/send/data"
"$net" "$work/origin/data"
rm -f "$work/origin/out"/*
sync

now_ns() { date +%s%N; }
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2)}'; }

: >"$work/ms"
: >"$work/kib"
i=0
while [ $i -lt "$runs" ]; do
  rm -rf "$work/run"
  cp -r "$work/origin" "$work/run"
  sed -i "s|$work/origin|$work/run|g" "$work/run/data/QLB.CFG"
  cp "$work/send/out"/*.QNB "$work/run/in/"
  sync
  t0=$(now_ns)
  /usr/bin/time -f %M -o "$work/peak" "$net" "$work/run/data"
  t1=$(now_ns)
  echo $(( (t1 - t0) / 1000000 )) >>"$work/ms"
  cat "$work/peak" >>"$work/kib"
  i=$((i + 1))
done

# The last run really imported: 30,000 reviews, no bundle left.
reviews=$(( $(stat -c %s "$work/run/data/REVIEW.QLD") / 1234 ))
left=$(find "$work/run/in" -name '*.QNB' | wc -l)
[ "$reviews" -eq 30000 ] && [ "$left" -eq 0 ] ||
  { echo "QLB-NET did not import the bundles ($reviews reviews, $left bundles left)" >&2; exit 1; }

ms=$(median <"$work/ms")
kib=$(median <"$work/kib")
limit_kib=65536
printf '%-44s %-12s %s\n' "figure (median of $runs)" "target" "measured"
printf '%-44s %-12s %s\n' "import of 10,000 into 20,000 reviews (ms)" "-" "$ms"
printf '%-44s %-12s %s\n' "per review (ms)" "-" "$(awk "BEGIN {printf \"%.3f\", $ms / 10000}")"
printf '%-44s %-12s %s\n' "QLB-NET peak resident (KiB)" "< $limit_kib" "$kib"
if [ "$kib" -lt "$limit_kib" ]; then echo "all targets met"; else echo "TARGET MISSED"; exit 1; fi
