#!/bin/bash
# Reading benchmark on a 32767-review library:
#  - the subject search over every record, from ENTER on the date to the
#    first review on the screen, against one `cat INDEX.QLD > /dev/null` plus
#    one review read (target: within 2x);
#  - read(2) calls of the scan of INDEX.QLD (target: at most one per 64 KiB);
#  - read(2) calls of TITLE.QLD per title set of Read A Review (target: 1).
#
#   bench/reading_bench.sh [BUILD_DIR]   (default: build; needs
#       qlb-reading-bench built there, and uses qlb-generate when built)
set -eu

build=${1:-build}
driver="$build/qlb-reading-bench"
gen="$build/qlb-generate"
[ -x "$driver" ] || { echo "missing $driver: build target qlb_reading_bench" >&2; exit 1; }
command -v strace > /dev/null || { echo "strace is needed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
lib="$work/lib"
mkdir -p "$lib"
if [ -x "$gen" ]; then
  "$gen" "$lib" 32767 --seed 1 --blanks 5 > /dev/null
else
  "$driver" generate "$lib" 32767
fi
index="$lib/INDEX.QLD"

# Microseconds since the epoch, without starting a process.
now_us() { local t=${EPOCHREALTIME/./}; echo "${t#0}"; }
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# One `cat` of INDEX.QLD, as a command: median of 21 runs, cache warm.
cat "$index" > /dev/null
for i in $(seq 21); do
  t0=$(now_us); cat "$index" > /dev/null; t1=$(now_us)
  echo $((t1 - t0))
done | median > "$work/cat"
cat_us=$(cat "$work/cat")

# The same cat without the start of a process: one cat of 101 copies less
# one cat of one copy, per copy.
copies=$(for i in $(seq 101); do printf '%s ' "$index"; done)
for i in $(seq 5); do
  t0=$(now_us); cat "$index" > /dev/null; t1=$(now_us)
  # shellcheck disable=SC2086
  cat $copies > /dev/null; t2=$(now_us)
  echo $(( ((t2 - t1) - (t1 - t0)) / 100 ))
done | median > "$work/cat_read"
cat_read_us=$(cat "$work/cat_read")

review_us=$("$driver" review "$lib" 101 | awk '{printf "%d", $2 + 0.5}')
search_us=$("$driver" search "$lib" 51 | awk '{printf "%d", $2 + 0.5}')

# read(2)-family calls on one file between the driver's markers.
count_reads() {  # FILE_NAME DRIVER_ARGS...
  local name=$1; shift
  strace -f -qq -y -e trace=read,pread64,readv,preadv,preadv2,write -o "$work/trace" \
    "$driver" "$@" > /dev/null
  awk -v name="/$name>" '/<<begin>>/ {on = 1; next} /<<end>>/ {on = 0}
       on && /(^|[ ])(read|pread64|readv|preadv|preadv2)\(/ && index($0, name) {n++}
       END {print n + 0}' "$work/trace"
}
index_bytes=$(stat -c %s "$index")
blocks=$(( (index_bytes + 65535) / 65536 ))
scan_reads=$(count_reads INDEX.QLD search-once "$lib")
review_reads=$(count_reads REVIEW.QLD search-once "$lib")
sets=5
title_reads=$(count_reads TITLE.QLD titles "$lib" $sets)

target_us=$(( 2 * (cat_us + review_us) ))
strict_us=$(( 2 * (cat_read_us + review_us) ))
row() { printf '%-58s %-30s %s\n' "$@"; }
echo "32767 records; INDEX.QLD $index_bytes bytes"
row "figure" "target" "measured"
row "search, ENTER on date to first review (us)" "<= 2 x ($cat_us + $review_us) = $target_us" "$search_us"
row "  same, against cat's reading alone (us)" "<= 2 x ($cat_read_us + $review_us) = $strict_us" "$search_us"
row "read(2) calls on INDEX.QLD, one search" "<= $blocks (1 per 64 KiB)" "$scan_reads"
row "read(2) calls on REVIEW.QLD, to the first review" "1" "$review_reads"
row "read(2) calls on TITLE.QLD, $sets title sets" "$sets (1 per set)" "$title_reads"

status=0
[ "$search_us" -le "$target_us" ] || status=1
[ "$scan_reads" -le "$blocks" ] || status=1
[ "$title_reads" -eq "$sets" ] || status=1
exit $status
