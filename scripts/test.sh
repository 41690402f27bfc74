#!/usr/bin/env bash
# Installs what is missing, builds, checks the formatting and runs every test (GoogleTest and offscreen Qt Test).
# The PostgreSQL cases run against a throw-away cluster that this script starts (scripts/pg-test-server.sh) and
# stops at the end; without initdb and pg_ctl they are skipped and say why, and with CI set that fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
cmake --build build --target check-format

source scripts/pg-test-env.sh

cd build
ctest --output-on-failure --timeout 300 -j "$(nproc)"
