#!/usr/bin/env bash
# Installs the Debian packages named as arguments (NAME, or NAME:ARCH for a
# foreign architecture's) that are not installed yet, adding each foreign
# architecture dpkg does not know yet. Quiet, and without touching the network,
# when all are there.
set -euo pipefail

missing=()
for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$pkg")
    fi
done
[ "${#missing[@]}" -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
for pkg in "${missing[@]}"; do
    case "$pkg" in
    *:*)
        arch="${pkg##*:}"
        if [ "$arch" != "$(dpkg --print-architecture)" ] &&
            ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
            $sudo dpkg --add-architecture "$arch"
        fi
        ;;
    esac
done
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
