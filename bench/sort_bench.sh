#!/bin/sh
# QLB-SORT benchmark: 5000 reviews in reverse title order, 10 % blank.
# Times the whole run (start to exit, its fsyncs included) against copying the
# three data files with cp and syncing the copies, median of RUNS runs each,
# and reports QLB-SORT's peak resident memory.
#
#   bench/sort_bench.sh [BUILD_DIR] [RUNS]   (defaults: build, 7)
#
# Targets: the run within 1.1 x cp+sync; under 8 MiB resident. QLB-SORT is
# given the directory as its argument, as cron starts it, so that neither
# side pays for a shell of its own.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
runs=${2:-7}
sort_exe="$build/QLB-SORT"
[ -x "$sort_exe" ] || { echo "missing $sort_exe: build target QLB-SORT" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
/usr/bin/python3 "$here/sort_bench_library.py" "$work/origin" 5000
sync

now_ns() { date +%s%N; }

# Median of the numbers on standard input.
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2)}'; }

fresh_copy() {
  rm -rf "$1"
  cp -r "$work/origin" "$1"
  sync  # the preparation's own writes are not timed
}

: > "$work/sort_us"
: > "$work/cp_us"
i=0
while [ $i -lt "$runs" ]; do
  fresh_copy "$work/run"
  t0=$(now_ns)
  "$sort_exe" "$work/run"
  t1=$(now_ns)
  echo $(( (t1 - t0) / 1000 )) >> "$work/sort_us"

  rm -rf "$work/copy"
  mkdir "$work/copy"
  sync
  t0=$(now_ns)
  cp "$work/origin/REVIEW.QLD" "$work/origin/INDEX.QLD" "$work/origin/TITLE.QLD" "$work/copy/"
  sync "$work/copy/REVIEW.QLD" "$work/copy/INDEX.QLD" "$work/copy/TITLE.QLD"
  t1=$(now_ns)
  echo $(( (t1 - t0) / 1000 )) >> "$work/cp_us"
  i=$((i + 1))
done

# The last run really sorted: 4500 titles, ascending, the smallest first.
titles=$(( $(stat -c %s "$work/run/TITLE.QLD") / 60 ))
first=$(head -c 12 "$work/run/TITLE.QLD")
[ "$titles" -eq 4500 ] && [ "$first" = "Title 000001" ] ||
  { echo "QLB-SORT did not sort the library ($titles titles, first '$first')" >&2; exit 1; }

fresh_copy "$work/run"
peak_kib=$(/usr/bin/time -f %M "$sort_exe" "$work/run" 2>&1 >/dev/null)

sort_us=$(median < "$work/sort_us")
cp_us=$(median < "$work/cp_us")
limit_us=$((cp_us * 11 / 10))
limit_kib=8192

printf '%-34s %-20s %s\n' "figure (median of $runs)" "target" "measured"
printf '%-34s %-20s %s\n' "QLB-SORT run (us)" "<= 1.1 x cp+sync" "$sort_us"
printf '%-34s %-20s %s\n' "cp + sync of the 3 files (us)" "-" "$cp_us"
printf '%-34s %-20s %s\n' "ratio" "<= 1.10" "$(awk "BEGIN {printf \"%.2f\", $sort_us / $cp_us}")"
printf '%-34s %-20s %s\n' "QLB-SORT peak resident (KiB)" "< $limit_kib" "$peak_kib"

status=0
[ "$sort_us" -le "$limit_us" ] || status=1
[ "$peak_kib" -lt "$limit_kib" ] || status=1
[ $status -eq 0 ] && echo "all targets met" || echo "TARGET MISSED"
exit $status
