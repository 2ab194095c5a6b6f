#!/usr/bin/env bash
# Installs the dependencies, builds everything with warnings as errors and runs
# the whole test suite. An optional argument builds with sanitizers instead:
#   scripts/test.sh                     plain build in build/test
#   scripts/test.sh address,undefined   ASan + UBSan build in build/address_undefined
#   scripts/test.sh thread              TSan build in build/thread
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize="${1:-}"
bash scripts/install-deps.sh

builddir="build/${sanitize:-test}"
builddir="${builddir//,/_}"
type="RelWithDebInfo"
benchmarks="ON"
if [ -n "$sanitize" ]; then
    # Sanitizer builds exist to run the tests; the plain build keeps the benchmarks compiling.
    type="Debug"
    benchmarks="OFF"
fi

cmake -S . -B "$builddir" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
      -DTARQUEL_WERROR=ON -DTARQUEL_SANITIZE="$sanitize" -DTARQUEL_BENCHMARKS="$benchmarks" >/dev/null
cmake --build "$builddir" --parallel

export ASAN_OPTIONS="abort_on_error=0:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
ctest --test-dir "$builddir" --output-on-failure --parallel "$(nproc)" --timeout 120
