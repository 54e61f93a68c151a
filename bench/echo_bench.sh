#!/bin/sh
# How fast a typed key comes back: QLB at a typed-line prompt against a plain
# relay (`cat` on a pseudo-terminal in raw mode), keys taken in turns in one
# run, for a caller on a CP437 terminal ("1") and on a UTF-8 one ("é").
#
#   bench/echo_bench.sh [BUILD_DIR] [KEYS] [--one-cpu]   (defaults: build, 500)
#
# --one-cpu: the driver, the door and the relay on one CPU (see echo_bench.py).
#
# Target: the door's median echo at most 1.1 times the relay's.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
keys=${2:-500}
qlb="$build/QLB"
[ -x "$qlb" ] || { echo "missing $qlb: build target QLB" >&2; exit 1; }

exec /usr/bin/python3 "$here/echo_bench.py" "$qlb" "$keys" ${3:+"$3"}
