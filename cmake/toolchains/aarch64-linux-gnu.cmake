# 64-bit ARM (Debian's arm64), with g++-aarch64-linux-gnu and the arm64
# libraries that scripts/install-cross-deps.sh installs.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TARQUEL_CROSS_TRIPLET aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
