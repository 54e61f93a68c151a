#!/bin/sh
# Library benchmark: generates a 32767-review library, runs the benchmarks,
# times a scan of INDEX.QLD against cat, and counts the read(2) calls of one
# scan and of one 20-title set under strace.
#
#   bench/library.sh [BUILD_DIR]     (default: build; needs qlb-generate and
#                                     qlb_bench_library built there)
set -eu

build=${1:-build}
gen="$build/qlb-generate"
bench="$build/qlb_bench_library"
for exe in "$gen" "$bench"; do
  [ -x "$exe" ] || { echo "missing $exe: build targets qlb_generate and qlb_bench_library" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
lib="$work/lib"
"$gen" "$lib" 32767 --seed 1 --blanks 5 > /dev/null

echo "== Google Benchmark (32767 records)"
"$bench" --library "$lib" --benchmark_min_time=0.5

# read(2)-family calls between the program's two marker writes.
count_reads() {
  strace -f -qq -e trace=read,pread64,readv,preadv,preadv2,write -o "$work/trace" "$@" > /dev/null 2>&1
  awk '/<<begin>>/ {on = 1; next} /<<end>>/ {on = 0} on && /(^|[ ])(read|pread64|readv|preadv|preadv2)\(/ {n++}
       END {print n + 0}' "$work/trace"
}

now_ns() { date +%s%N; }

repeat=200
files=""
i=0
while [ $i -lt $repeat ]; do files="$files $lib/INDEX.QLD"; i=$((i + 1)); done
cat $files > /dev/null  # warm the cache
"$bench" --scan-repeat "$lib" 1 > /dev/null
t0=$(now_ns); cat $files > /dev/null; t1=$(now_ns)
"$bench" --scan-repeat "$lib" $repeat > /dev/null; t2=$(now_ns)
cat_us=$(( (t1 - t0) / repeat / 1000 ))
scan_us=$(( (t2 - t1) / repeat / 1000 ))

index_bytes=$(stat -c %s "$lib/INDEX.QLD")
blocks=$(( (index_bytes + 65535) / 65536 ))
scan_reads=$(count_reads "$bench" --scan-once "$lib")
set_reads=$(count_reads "$bench" --title-set-once "$lib" 16381)

echo
echo "== Figures"
printf '%-36s %-22s %s\n' "figure" "target" "measured"
printf '%-36s %-22s %s\n' "read(2) calls, scan of INDEX.QLD" "<= $blocks (1 per 64 KiB)" "$scan_reads"
printf '%-36s %-22s %s\n' "scan time per pass (us)" "<= 2 x cat = $((2 * cat_us))" "$scan_us (cat: $cat_us)"
printf '%-36s %-22s %s\n' "read(2) calls, one 20-title set" "1" "$set_reads"

status=0
[ "$scan_reads" -le "$blocks" ] || status=1
[ "$scan_us" -le $((2 * cat_us)) ] || status=1
[ "$set_reads" -eq 1 ] || status=1
[ $status -eq 0 ] && echo "all targets met" || echo "TARGET MISSED"
exit $status
