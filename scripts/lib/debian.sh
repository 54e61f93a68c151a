# Sourced by scripts/test and scripts/package (POSIX sh): installing Debian
# packages and the facts of the architectures Quilbury cross-builds for.

# as_root COMMAND...: runs COMMAND as root, through sudo when not root.
as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

# need PACKAGE...: installs through apt-get the packages not installed yet.
need() {
  _missing=""
  for _p in "$@"; do
    # A name installed for several architectures needs this machine's named.
    dpkg -s "$_p" >/dev/null 2>&1 || dpkg -s "$_p:$(host_arch)" >/dev/null 2>&1 ||
      _missing="$_missing $_p"
  done
  [ -n "$_missing" ] || return 0
  echo "Installing:$_missing"
  as_root apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $_missing
}

# host_arch: the Debian architecture of this machine (amd64, ...).
host_arch() {
  dpkg --print-architecture
}

# triplet ARCH: the GNU triplet of a Debian architecture with a tool chain
# file in cmake/ (the multiarch folder name, the cross compiler's prefix).
triplet() {
  case $1 in
    arm64) echo aarch64-linux-gnu ;;
    armhf) echo arm-linux-gnueabihf ;;
    *) return 1 ;;
  esac
}

# qemu_arch ARCH: qemu-user's name for it (qemu-ARCH-static, binfmt entry).
qemu_arch() {
  case $1 in
    arm64) echo aarch64 ;;
    armhf) echo arm ;;
    *) return 1 ;;
  esac
}

# need_cross ARCH [PACKAGE...]: Debian's cross compiler for ARCH and the
# target's C and C++ run-time installed multiarch (the package's dependencies
# are read from them), with any more packages named, e.g. libgtest-dev:ARCH.
need_cross() {
  _arch=$1
  shift
  if ! dpkg --print-foreign-architectures | grep -qx "$_arch"; then
    as_root dpkg --add-architecture "$_arch"
    as_root apt-get update -q
  fi
  need "g++-$(triplet "$_arch")" "libc6:$_arch" "libstdc++6:$_arch" "$@"
}
