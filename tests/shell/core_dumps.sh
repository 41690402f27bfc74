#!/usr/bin/env bash
# The running program keeps its memory, plain passwords and all, out of core dumps: its core size limit is 0
# from the start. Usage: core_dumps.sh PROGRAM
set -u
QT_QPA_PLATFORM=offscreen "$1" >/dev/null 2>&1 &
pid=$!
status=1
for _ in $(seq 100); do
    if grep -Eq '^Max core file size +0 +0 ' "/proc/$pid/limits" 2>/dev/null; then
        status=0
        break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
done
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
[ "$status" -eq 0 ] || echo "the program runs with core dumps allowed"
exit "$status"
