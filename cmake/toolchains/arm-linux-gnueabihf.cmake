# 32-bit ARM with hardware floating point (Debian's armhf), with
# g++-arm-linux-gnueabihf and the armhf libraries that
# scripts/install-cross-deps.sh installs.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(TARQUEL_CROSS_TRIPLET arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
