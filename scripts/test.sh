#!/usr/bin/env bash
# Installs what is missing, builds, checks the formatting and runs every test (GoogleTest and offscreen Qt Test).
# The PostgreSQL cases run against a throw-away cluster that this script starts (scripts/pg-test-server.sh) and
# stops at the end; without initdb and pg_ctl they are skipped and say why, and with CI set that fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/build.sh
cmake --build build --target check-format

if [ -z "${GB_TEST_PG:-}" ]; then
    server_folder=$(mktemp -d /tmp/gb-pg-test.XXXXXX)
    chmod 755 "$server_folder"
    # The exit status stays that of the tests.
    trap 'status=$?; bash "$root/scripts/pg-test-server.sh" stop "$server_folder"; exit $status' EXIT
    if server=$(bash scripts/pg-test-server.sh start "$server_folder"); then
        GB_TEST_PG=$(sed -n 's/^GB_TEST_PG=//p' <<<"$server")
        GB_TEST_PG_DATA=$(sed -n 's/^GB_TEST_PG_DATA=//p' <<<"$server")
        GB_TEST_PG_BIN=$(sed -n 's/^GB_TEST_PG_BIN=//p' <<<"$server")
        export GB_TEST_PG GB_TEST_PG_DATA GB_TEST_PG_BIN
        echo "PostgreSQL-testserver: $GB_TEST_PG"
    elif [ -n "${CI:-}" ]; then
        echo "Geen PostgreSQL-testserver, en CI is gezet: de PostgreSQL-gevallen moeten draaien." >&2
        exit 1
    else
        echo "Geen PostgreSQL-testserver: de PostgreSQL-gevallen worden overgeslagen." >&2
    fi
fi

cd build
ctest --output-on-failure --timeout 300 -j "$(nproc)"
