#!/usr/bin/env bash
# Installs what is missing, builds, checks the formatting and runs every test (GoogleTest and offscreen Qt Test).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
cmake --build build --target check-format
cd build
ctest --output-on-failure --timeout 300 -j "$(nproc)"
