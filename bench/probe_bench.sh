#!/bin/sh
# What asking the caller's terminal for its character set adds to start-up:
# QLB on a pseudo-terminal, started RUNS times each with the charset given,
# with a terminal that answers at once and with one that never answers.
#
#   bench/probe_bench.sh [BUILD_DIR] [RUNS]   (defaults: build, 9)
#
# Targets: at most 50 ms added for an answering terminal, at most 1 s for a
# silent one (medians).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
runs=${2:-9}
qlb="$build/QLB"
[ -x "$qlb" ] || { echo "missing $qlb: build target QLB" >&2; exit 1; }

exec /usr/bin/python3 "$here/probe_bench.py" "$qlb" "$runs"
