#!/usr/bin/env bash
# Installs the build and test dependencies from Debian's packages on a fresh
# Debian 12 machine. Quiet, and without touching the network, when all are there.
set -euo pipefail

packages=(
    build-essential cmake ninja-build clang-format
    libspdlog-dev libfmt-dev libcxxopts-dev
    libgtest-dev libgmock-dev libbenchmark-dev
)
bash "$(dirname "$0")/install-packages.sh" "${packages[@]}"
