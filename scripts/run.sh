#!/usr/bin/env bash
# Builds the program and starts it. On a first run (no users.ini beside the program) it prepares a demo
# database in build/demo-data with a settings file pointing at it; existing files are never overwritten.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
if [ ! -f build/users.ini ]; then
    build/tools/gb_demo build build/demo-data
fi
exec build/gebruikersbeheer
