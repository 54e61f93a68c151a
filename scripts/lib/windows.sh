# The Windows stage: QLB.EXE and QLB-SORT.EXE cross-built with mingw-w64 and
# tested under wine (no display needed). Sourced by scripts/test; on its own:
#   sh -ec '. scripts/lib/windows.sh; stage_windows'
# from the top of the source tree.

windows_packages="cmake make g++-mingw-w64-x86-64 wine wine64 libgtest-dev python3 zip"

# Installs what is missing (Debian 12), through the shared helper when
# scripts/test has one.
windows_install() {
  if command -v need >/dev/null 2>&1; then
    need $windows_packages
    return
  fi
  missing=""
  for p in $windows_packages; do
    dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
  done
  [ -n "$missing" ] || return 0
  sudo=""
  [ "$(id -u)" = 0 ] || sudo="sudo"
  echo "Installing:$missing"
  $sudo apt-get update -q
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
}

# Wine's first process starts its services, which inherit that process's
# output and keep it open: whatever waits for the end of that output (ctest)
# would hang. So the server and the services are started first, detached.
windows_start_wine() {
  WINEPREFIX="$PWD/build-win64/wineprefix"
  WINEDEBUG=-all
  export WINEPREFIX WINEDEBUG
  unset DISPLAY
  mkdir -p "$WINEPREFIX"
  wineserver -p
  wine cmd /c exit </dev/null >/dev/null 2>&1
}

windows_stop_wine() {
  wineserver -k 2>/dev/null || true
}

stage_windows() {
  windows_install
  windows_start_wine
  trap windows_stop_wine EXIT
  launcher=""
  command -v ccache >/dev/null 2>&1 && launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
  # Linux QLB-SORT and the library generator, to compare QLB-SORT.EXE with
  # and to run Linux nodes beside Windows ones.
  cmake -S . -B build-win64-linux -DCMAKE_BUILD_TYPE=Release -DQLB_TESTS=OFF -DQLB_BENCH=ON \
    -DQLB_FUZZ=OFF $launcher
  cmake --build build-win64-linux -j "$(nproc)" --target QLB QLB-SORT qlb_generate
  cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-win64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DQLB_BENCH=OFF -DQLB_FUZZ=OFF $launcher \
    -DQLB_LINUX_BUILD="$PWD/build-win64-linux"
  cmake --build build-win64 -j "$(nproc)"
  # Under load wine now and then fails to start a test program at all (no
  # output, a failure within a tenth of a second): a failed test is tried once
  # more, and a test that fails twice still fails the stage.
  ctest --test-dir build-win64 --output-on-failure -j "$(nproc)" --timeout 300 --repeat until-pass:2
  # The zip, unpacked, and its programs run.
  scripts/package --windows
  _version=$(sed -n 's/^project(Quilbury VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  rm -rf build-win64/unzipped
  python3 -m zipfile -e "dist/quilbury-$_version-win64.zip" build-win64/unzipped
  _unzipped=build-win64/unzipped/quilbury-$_version-win64
  mkdir "$_unzipped/library"
  (cd "$_unzipped/library" && wine ../QLB-SORT.EXE </dev/null)
  wine "$_unzipped/QLB.EXE" -? </dev/null >/dev/null
  wine "$_unzipped/QLB-NET.EXE" --help </dev/null >/dev/null
  echo "dist/quilbury-$_version-win64.zip: unpacked, its programs run under wine"
  windows_stop_wine
  trap - EXIT
}
