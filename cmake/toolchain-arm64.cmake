# Cross build for 64-bit ARM: Raspberry Pi OS 64-bit, Debian arm64.
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-arm64.cmake
# Needs Debian's g++-aarch64-linux-gnu and, for the tests, qemu-user-static
# and the target's libraries installed multiarch (libgtest-dev:arm64, ...).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# Finds the multiarch libraries in /usr/lib/aarch64-linux-gnu.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# Test programs run (test discovery, ctest) under user-mode emulation. No -L:
# the multiarch loader in /lib is the one that matches the multiarch libc; the
# cross tool chain's own loader beside it makes threaded programs hang.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)
# The Architecture field of the Debian package.
set(QLB_DEBIAN_ARCH arm64)
