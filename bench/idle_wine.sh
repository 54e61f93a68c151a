#!/bin/sh
# What an idle caller costs QLB.EXE under wine (see idle_wine.py): wake-ups
# and CPU at the main menu, on a socket inherited as from a Windows BBS.
#
#   bench/idle_wine.sh [WIN_BUILD_DIR] [IDLE_SECONDS]   (defaults: build-win64, 60)
#
# Needs the Windows stage's build (QLB.EXE and its door32_launcher) and wine,
# started as scripts/lib/windows.sh starts it. Target: at most 0.1 wake-ups a
# second.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
build=$(cd "${1:-$top/build-win64}" && pwd)
idle=${2:-60}
launcher=$(find "$build" -name door32_launcher.exe | head -n 1)
[ -x "$build/QLB.exe" ] || [ -f "$build/QLB.exe" ] || { echo "missing $build/QLB.exe" >&2; exit 1; }
[ -n "$launcher" ] || { echo "missing door32_launcher.exe in $build" >&2; exit 1; }
cd "$top"
. scripts/lib/windows.sh
# The wine server is started apart, so that it does not hold this script's
# output open, and stopped at the end.
windows_start_wine </dev/null >/dev/null 2>&1
trap windows_stop_wine EXIT
/usr/bin/python3 "$here/idle_wine.py" "$launcher" "$build/QLB.exe" "$idle"
