#!/usr/bin/env bash
# Installs the build and test dependencies from Debian's packages on a fresh
# Debian 12 machine. Quiet, and without touching the network, when all are there.
set -euo pipefail

packages=(
    build-essential cmake ninja-build clang-format
    libspdlog-dev libfmt-dev libcxxopts-dev
    libgtest-dev libgmock-dev libbenchmark-dev
)

missing=()
for pkg in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$pkg")
    fi
done
[ "${#missing[@]}" -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
