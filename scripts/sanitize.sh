#!/usr/bin/env bash
# Builds the program, its tests and the fuzz targets with clang and the address and undefined behaviour
# sanitizers into build-asan/, and runs every test there. Any sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
    -DGB_SANITIZE=ON -DGB_FUZZ=ON >/dev/null
cmake --build build-asan
source scripts/pg-test-env.sh
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
cd build-asan
ctest --output-on-failure --timeout 600 -j "$(nproc)"
