#!/bin/sh
# What one idle caller costs: QLB on a pseudo-terminal sitting at the main
# menu. Reports CPU time per minute of idling (/proc/PID/schedstat), wake-ups
# per second (context switches from /proc/PID/status), the echo latency of a
# typed key, write(2) calls per main-menu drawing (strace) and peak RSS, for
# a caller on a CP437 or a UTF-8 terminal.
#
#   bench/idle_bench.sh [BUILD_DIR] [IDLE_SECONDS] [CHARSET]
#                                       (defaults: build, 60, cp437)
#
# Targets: idle at most 0.01 % of one core and at most 4 wake-ups a second;
# echo median under 0.3 ms; one write(2) per main-menu drawing; under 4 MiB
# resident.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
idle=${2:-60}
charset=${3:-cp437}
qlb="$build/QLB"
[ -x "$qlb" ] || { echo "missing $qlb: build target QLB" >&2; exit 1; }
command -v strace >/dev/null || { echo "strace is needed" >&2; exit 1; }

exec /usr/bin/python3 "$here/idle_bench.py" "$qlb" "$idle" "$charset"
