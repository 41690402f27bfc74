# Sourced by the scripts that run the tests: starts a throw-away PostgreSQL cluster (scripts/pg-test-server.sh) for
# the PostgreSQL cases, exports GB_TEST_PG, GB_TEST_PG_DATA and GB_TEST_PG_BIN, and stops it when the script ends,
# keeping the script's exit status. Without initdb and pg_ctl the cases are skipped and say why; with CI set that
# fails the run. A GB_TEST_PG already set is used as it is.
pg_test_root=$(pwd)
if [ -z "${GB_TEST_PG:-}" ]; then
    server_folder=$(mktemp -d /tmp/gb-pg-test.XXXXXX)
    chmod 755 "$server_folder"
    # The exit status stays that of the tests.
    trap 'status=$?; bash "$pg_test_root/scripts/pg-test-server.sh" stop "$server_folder"; exit $status' EXIT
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

