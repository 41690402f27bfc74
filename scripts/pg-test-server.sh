#!/usr/bin/env bash
# Starts or stops a throw-away PostgreSQL cluster for the tests, as an unprivileged user, on a free loopback port.
#
#   scripts/pg-test-server.sh start FOLDER   makes the cluster in FOLDER/cluster, starts it, and prints the lines
#                                            GB_TEST_PG=<connection string> and GB_TEST_PG_DATA=<cluster folder>
#   scripts/pg-test-server.sh halt FOLDER    stops it at once (pg_ctl stop -m immediate), as a crash would
#   scripts/pg-test-server.sh resume FOLDER  starts it again on the same port
#   scripts/pg-test-server.sh stop FOLDER    stops it and removes FOLDER
#
# As root the cluster belongs to the postgres system user (runuser). The ports tried are 55400-55499.
set -euo pipefail

action=${1:-}
folder=${2:-}
if [ -z "$action" ] || [ -z "$folder" ]; then
    echo "Gebruik: $0 start|stop MAP" >&2
    exit 2
fi

bindir=""
for candidate in /usr/lib/postgresql/*/bin; do
    [ -x "$candidate/initdb" ] && bindir=$candidate
done
if [ -z "$bindir" ] && command -v initdb >/dev/null; then
    bindir=$(dirname "$(command -v initdb)")
fi
if [ -z "$bindir" ]; then
    echo "Geen PostgreSQL-server gevonden (initdb ontbreekt): installeer het pakket postgresql." >&2
    exit 3
fi

as_owner() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

case "$action" in
    start)
        mkdir -p "$folder"
        if [ "$(id -u)" -eq 0 ]; then
            chown postgres "$folder"
        fi
        data="$folder/cluster"
        as_owner "$bindir/initdb" -D "$data" -U gb_test --auth=trust -E UTF8 --locale=C >"$folder/initdb.log" 2>&1
        for port in $(seq 55400 55499 | shuf); do
            if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
                continue # taken
            fi
            as_owner tee "$data/postgresql.auto.conf" >/dev/null <<CONF
listen_addresses = '127.0.0.1'
port = $port
unix_socket_directories = '$folder'
fsync = off
max_connections = 200
CONF
            if as_owner "$bindir/pg_ctl" -D "$data" -l "$folder/server.log" -w -t 30 start >/dev/null 2>&1; then
                echo "GB_TEST_PG=host=127.0.0.1 port=$port user=gb_test dbname=postgres"
                echo "GB_TEST_PG_DATA=$data"
                echo "GB_TEST_PG_BIN=$bindir"
                exit 0
            fi
        done
        echo "De testserver kon niet starten; zie $folder/server.log" >&2
        exit 1
        ;;
    halt)
        as_owner "$bindir/pg_ctl" -D "$folder/cluster" -m immediate -w stop >/dev/null
        ;;
    resume)
        as_owner "$bindir/pg_ctl" -D "$folder/cluster" -l "$folder/server.log" -w -t 30 start >/dev/null
        ;;
    stop)
        if [ -d "$folder/cluster" ]; then
            as_owner "$bindir/pg_ctl" -D "$folder/cluster" -m immediate -w stop >/dev/null 2>&1 || true
        fi
        rm -rf "$folder"
        ;;
    *)
        echo "Gebruik: $0 start|halt|resume|stop MAP" >&2
        exit 2
        ;;
esac
