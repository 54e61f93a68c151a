# Cross build for 32-bit ARM with hardware floating point: the 32-bit
# Raspberry Pi OS, Debian armhf.
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armhf.cmake
# Needs Debian's g++-arm-linux-gnueabihf and, for the tests, qemu-user-static
# and the target's libraries installed multiarch (libgtest-dev:armhf, ...).
# The top-level CMakeLists.txt gives 32-bit targets 64-bit time_t and off_t.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
# See toolchain-arm64.cmake: no -L, the multiarch loader is used.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm-static)
set(QLB_DEBIAN_ARCH armhf)
# GCC notes at every std::vector<double> that its argument passing changed in
# GCC 7.1; everything here is built by one compiler.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
