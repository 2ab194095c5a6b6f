#!/usr/bin/env bash
# Plays generated transport streams through tarquel end to end on file-backed
# devices, then prints what was written. On a fresh machine:
#   bash scripts/demo.sh           at maximum rate
#   bash scripts/demo.sh --pcr     paced by the streams' PCR (about 2 s)
#
# Steps: install the dependencies, build, generate two TS files, create the
# device files, start tarquel, add two inputs with one CPU route each through
# the tables (as the FPGA would), wait until every routed packet has arrived,
# stop tarquel with SIGTERM and print the checker's summary. The exit status
# is the checker's: 0 when the records equal the routed packets.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=()
[ "${1:-}" = "--pcr" ] && mode=(--pcrmode)

bash scripts/install-deps.sh
builddir=build/demo
cmake -S . -B "$builddir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$builddir" --parallel --target tarquel tarquel_tsgen tarquel_tables tarquel_check
tarquel="$builddir/util/ts_fpga_emulator/src/tarquel"
tsgen="$builddir/tools/tarquel_tsgen"
check="$builddir/tools/tarquel_check"

work=$(mktemp -d)
pid=""
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
tables=("$builddir/tools/tarquel_tables" --tsio_dev "$work/iplut" --router_dev "$work/pidlut")

echo "== Generating two TS files"
"$tsgen" --output "$work/a.ts" --duration 2 --rate 4000000 --pids 256,257,258
"$tsgen" --output "$work/b.ts" --duration 2 --rate 2000000 --pids 512,513 --pcr-pid 512

echo "== Starting tarquel on file-backed devices in $work"
"${tables[@]}" create
"$tarquel" "${mode[@]}" --tsio_dev "$work/iplut" --router_dev "$work/pidlut" \
    --pktioctrl_dev "$work/pktio" --pktiodata_dev "$work/pktio" \
    --file_uri_pair="udp://239.1.2.3:5000 $work/a.ts" \
    --file_uri_pair="udp://239.1.2.4:5000 $work/b.ts" >"$work/tarquel.log" 2>"$work/tarquel.err" &
pid=$!

# The entries could be written at any time (what the tables hold when the
# monitors first look is reported as added), but a signal that comes before
# tarquel waits for it ends tarquel without its exit line: wait, as the tests
# do, until the set-up is over and the main thread waits for the signal.
"${tables[@]}" wait-ready "$pid" || { cat "$work/tarquel.err"; exit 2; }

echo "== Adding inputs and CPU routes"
"${tables[@]}" add-input 0 7 239.1.2.3 5000
"${tables[@]}" add-route 0 7 257
"${tables[@]}" add-input 1 8 239.1.2.4 5000
"${tables[@]}" add-route 1 8 513

expect=(--data "$work/pktio" --expect "7 257 $work/a.ts" --expect "8 513 $work/b.ts")
echo "== Waiting for the records"
for _ in $(seq 300); do
    "$check" "${expect[@]}" >/dev/null && break
    sleep 0.1
done

echo "== Stopping tarquel with SIGTERM"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=""
cat "$work/tarquel.log"
cat "$work/tarquel.err"
echo "tarquel exit status: $status"

echo "== What was written"
"$check" "${expect[@]}"
