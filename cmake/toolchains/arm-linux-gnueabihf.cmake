# 32-bit ARM with hardware floating point (Debian's armhf), with
# g++-arm-linux-gnueabihf and the armhf libraries that
# scripts/install-cross-deps.sh installs.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(TARQUEL_CROSS_TRIPLET arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
# GCC notes on every vector of a class type that its argument passing changed
# in GCC 7.1: a fact about the ABI of code built before, none of which is
# linked here, and noise that would hide a real warning of the build.
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")
