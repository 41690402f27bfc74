#!/usr/bin/env bash
# Builds in release mode and runs the benchmarks with 100,000 users. The first run makes the test database
# in the temporary folder, which takes a few seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-release
for bench in build-release/bench/*_bench; do
    "$bench" "$@"
done
