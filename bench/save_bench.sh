#!/bin/sh
# Save benchmark: the median time of one save (the three records, then the
# bulletin data file, with and without the bulletin page), each save made
# durable before it returns. Runs in a directory under the build directory,
# so it measures that disk (not a tmpfs).
#
#   bench/save_bench.sh [BUILD_DIR] [SAVES]   (defaults: build, 60)
set -eu

build=$(cd "${1:-build}" && pwd)
saves=${2:-60}
exe="$build/qlb-save-bench"
[ -x "$exe" ] || { echo "missing $exe: build target qlb_save_bench" >&2; exit 1; }
"$exe" "$build" "$saves"
