#!/usr/bin/env bash
# Installs what the cross builds for the board need on a fresh Debian 12
# machine: the compilers for 64-bit (arm64) and 32-bit (armhf) ARM and the
# libraries of both architectures. The native build's dependencies are
# scripts/install-deps.sh's. Quiet, and without touching the network, when all
# are there.
set -euo pipefail

packages=(cmake ninja-build g++-aarch64-linux-gnu g++-arm-linux-gnueabihf libcxxopts-dev)
for arch in arm64 armhf; do
    for pkg in libspdlog-dev libfmt-dev libgtest-dev libgmock-dev libbenchmark-dev; do
        packages+=("$pkg:$arch")
    done
done
bash "$(dirname "$0")/install-packages.sh" "${packages[@]}"
