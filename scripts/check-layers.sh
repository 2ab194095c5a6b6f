#!/usr/bin/env bash
# Fails when a file of the emulator's libraries includes an emulator header
# outside its layer, and names the file and the header. The libraries include
# each other's headers from one root, util/ts_fpga_emulator/src, so the
# compiler would accept any of them; this check keeps the layers apart:
#   events (fpga_monitoring/fpga_event_consumer*, fpga_mon_*): only the events
#   monitors (the rest of fpga_monitoring/): their own folder
#   streaming (tspacket_streaming/): itself and the events
# The application and the tests may include any of them. An emulator header is
# one below fpga_monitoring/ or tspacket_streaming/, or one of the
# application's own beside main.cpp; an include is resolved as the compiler
# does, beside the including file first, then from the root.
set -euo pipefail
cd "$(dirname "$0")/.."

root=util/ts_fpga_emulator/src
events='^fpga_monitoring/fpga_(event_consumer|mon_)'

# The pattern of the emulator headers that a file (relative to the root) may
# include; nothing for a file that no layer rule covers.
allowedPattern() {
    case "$1" in
    fpga_monitoring/fpga_event_consumer* | fpga_monitoring/fpga_mon_*) echo "$events" ;;
    fpga_monitoring/*) echo '^fpga_monitoring/' ;;
    tspacket_streaming/*) echo "^tspacket_streaming/|$events" ;;
    esac
}

# The included file relative to the root when it is an emulator header.
emulatorHeader() {
    local dir=$1 name=$2 path
    for path in "$root/$dir/$name" "$root/$name"; do
        if [ -f "$path" ]; then
            path=$(realpath -m --relative-to="$root" "$path")
            if [[ $path =~ ^(fpga_monitoring|tspacket_streaming)/ || $path != */* ]]; then
                echo "$path"
            fi
            return
        fi
    done
}

status=0
while IFS= read -r file; do
    [ -f "$file" ] || continue # deleted, not yet staged
    source=${file#"$root"/}
    allowed=$(allowedPattern "$source")
    while IFS= read -r name; do
        header=$(emulatorHeader "$(dirname "$source")" "$name")
        if [ -n "$header" ] && ! [[ $header =~ $allowed ]]; then
            echo "$file includes $header, which its layer may not use" >&2
            status=1
        fi
    done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^">]+)[">].*/\1/p' "$file")
done < <(git ls-files --cached --others --exclude-standard -- \
    "$root/fpga_monitoring/*.h" "$root/fpga_monitoring/*.cpp" \
    "$root/tspacket_streaming/*.h" "$root/tspacket_streaming/*.cpp")
exit "$status"
