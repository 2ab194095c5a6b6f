#!/usr/bin/env bash
# Builds tarquel and its benchmark harness with optimisation and prints the
# figures of the emulator under load as one Markdown table, preceded by the
# date and the machine's core count (bench/RESULTS.md keeps one such run):
#   bash scripts/bench.sh            every figure, a few minutes
#   bash scripts/bench.sh 14         only figures 1 and 4
#   bash scripts/bench.sh 78         only the table watch and exit during a
#                                    playout (7) and the exit from FIFO waits (8)
#   bash scripts/bench.sh 9          only many streams at once
# Every figure is a ratio, is taken side by side with its reference in the
# same run, or is a latency against its target, since the machines are shared
# and noisy. A trial that does not end within its deadline is reported as
# such, and its tarquel killed. Not part of the tests.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
builddir=build/bench
cmake -S . -B "$builddir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$builddir" --parallel --target tarquel emulator_bench plain_record_writer >/dev/null

echo "date: $(date -u '+%Y-%m-%d %H:%M UTC'), cores: $(nproc), build: RelWithDebInfo"
echo
"$builddir/bench/emulator_bench" "$builddir/util/ts_fpga_emulator/src/tarquel" \
    "$builddir/bench/plain_record_writer" "$@"
