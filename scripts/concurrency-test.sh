#!/usr/bin/env bash
# Saves, adds and deletes users through the program's record source for SECONDS while another program counts
# logins in a tight loop and, for 10 of those seconds, a third holds the database locked. Then checks that no
# login and no user was lost, that a busy database was reported with a Dutch message, and that no operation
# waited longer than the busy timeout (8 s) and a margin of 1 s.
#   bash scripts/concurrency-test.sh [SECONDS] [postgresql]     default 30 seconds, on users.mdb
# With "postgresql" the users are on a throw-away PostgreSQL cluster (scripts/pg-test-server.sh) that users.pg in
# the database folder names, moved there from the same three users with gebruikersbeheer-cli migrate; the lock is
# then a table lock on the server, waited for by its lock_timeout.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-30}
engine=${2:-sqlite}
busyTimeoutMs=8000
bash scripts/build.sh >/dev/null
harness=build/tools/gb_harness
work=$(mktemp -d)
chmod 755 "$work"
if [ "$engine" = postgresql ]; then
    trap 'bash "$root/scripts/pg-test-server.sh" stop "$work/server"; rm -rf "$work"' EXIT
    server=$(bash scripts/pg-test-server.sh start "$work/server" | sed -n 's/^GB_TEST_PG=//p')
    "$harness" setup "$work/program" "$work/file"
    psql "$server" -qc "CREATE DATABASE gelijktijdig"
    build/gebruikersbeheer-cli init "$work/data" --server "${server/dbname=postgres/dbname=gelijktijdig}" >/dev/null
    build/gebruikersbeheer-cli migrate "$work/file" "$work/data" >/dev/null
    echo "engine:                         PostgreSQL ($server)"
else
    trap 'rm -rf "$work"' EXIT
    "$harness" setup "$work/program" "$work/data"
    echo "engine:                         SQLite (users.mdb)"
fi

"$harness" bump "$work/data" "$seconds" >"$work/bump" &
bumper=$!
(sleep 3 && "$harness" hold "$work/data" 10) &
holder=$!
"$harness" users "$work/data" "$seconds" >"$work/users"
wait "$bumper" "$holder"

read -r bumps refusedBumps <"$work/bump"
read -r operations busy longestMs < <(sed -n 1p "$work/users")
ids=$(sed -n 2p "$work/users")
message=$(sed -n 3p "$work/users")
echo "user operations done:           $operations"
echo "refused as busy:                $busy"
echo "longest wait of one operation:  $longestMs ms (busy timeout $busyTimeoutMs ms)"
echo "logins counted meanwhile:       $bumps ($refusedBumps given up while the lock was held)"
echo "message when busy:              $message"
status=0
"$harness" verify "$work/data" "$bumps" "$ids" || status=1
echo
if [ "$longestMs" -gt $((busyTimeoutMs + 1000)) ]; then
    echo "an operation waited longer than the busy timeout"
    status=1
fi
if [ "$busy" -eq 0 ] || [[ "$message" != "De database is bezet door een ander programma"* ]]; then
    echo "the lock was not reported as busy in Dutch"
    status=1
fi
[ "$status" -eq 0 ] && echo "nothing lost"
exit "$status"
