#!/bin/sh
# What idle callers cost: QLB sitting at the main menu with a caller who types
# nothing, on a pseudo-terminal and on a socket, for a CP437 and a UTF-8
# terminal, all four at once. Reports CPU time per minute of idling
# (/proc/PID/schedstat) and wake-ups per second (context switches from
# /proc/PID/status) of each; how close to their times the watchdog's bells
# and good-bye come for a silent caller (on a clock running six times fast);
# write(2) calls per main-menu drawing (strace) and peak RSS.
#
#   bench/idle_bench.sh [BUILD_DIR] [IDLE_SECONDS]   (defaults: build, 60)
#
# Targets: idle at most 0.01 % of one core and at most 0.1 wake-ups a second;
# the watchdog's steps within 1 s of their times; one write(2) per main-menu
# drawing; under 4 MiB resident.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
idle=${2:-60}
qlb="$build/QLB"
[ -x "$qlb" ] || { echo "missing $qlb: build target QLB" >&2; exit 1; }
command -v strace >/dev/null || { echo "strace is needed" >&2; exit 1; }
ls /usr/lib/*/faketime/libfaketime.so.1 >/dev/null 2>&1 || { echo "libfaketime is needed" >&2; exit 1; }

exec /usr/bin/python3 "$here/idle_bench.py" "$qlb" "$idle"
