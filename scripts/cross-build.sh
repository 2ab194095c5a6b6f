#!/usr/bin/env bash
# Installs the cross compilers and the target's libraries, then builds
# everything (the emulator, the tools, the tests and the benchmarks) for the
# board with warnings as errors, in build/TARGET:
#   scripts/cross-build.sh aarch64-linux-gnu      64-bit ARM (arm64)
#   scripts/cross-build.sh arm-linux-gnueabihf    32-bit ARM (armhf)
# It runs nothing it builds: the binaries are for the board. The tests list
# their cases when ctest runs them there, not when they are built.
set -euo pipefail
cd "$(dirname "$0")/.."

target="${1:-}"
case "$target" in
aarch64-linux-gnu | arm-linux-gnueabihf) ;;
*)
    echo "usage: $0 aarch64-linux-gnu|arm-linux-gnueabihf" >&2
    exit 2
    ;;
esac
toolchain="cmake/toolchains/$target.cmake"
bash scripts/install-cross-deps.sh

builddir="build/$target"
cmake -S . -B "$builddir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTARQUEL_WERROR=ON -DTARQUEL_BENCHMARKS=ON >/dev/null
cmake --build "$builddir" --parallel
echo "tarquel for $target: $builddir/util/ts_fpga_emulator/src/tarquel"
