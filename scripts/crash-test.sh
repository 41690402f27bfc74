#!/usr/bin/env bash
# Kills a writer with SIGKILL at random moments while it writes, N times for each kind of write (settings,
# rights, export, user save, user delete, import), and checks after every kill that the login check answers
# from the folder as the kill left it, and that each file is an old or a new whole version (the INI file parses
# to a whole value, userlevels.sec unscrambles to a whole set of rights, the database passes PRAGMA
# integrity_check with no half saved user and every imported user of one import, the export is there and
# whole); then runs the next write and checks that no temporary file is left.
#   bash scripts/crash-test.sh [N] [SECONDS-PER-KIND] [KIND...]     defaults: 200, 300, every kind
set -euo pipefail
cd "$(dirname "$0")/.."
kills=${1:-200}
limit=${2:-300}
shift $(($# < 2 ? $# : 2))
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(settings rights export save delete import)
bash scripts/build.sh >/dev/null
harness=build/tools/gb_harness
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
printf '%-9s %6s %7s %7s %13s %14s %18s %21s %8s\n' kind kills whole broken "journal left" "login refused" \
    "temp left by kill" "temp after next write" seconds
for kind in "${kinds[@]}"; do
    program=$work/$kind/program
    data=$work/$kind/data
    "$harness" setup "$program" "$data"
    whole=0 broken=0 journals=0 loginRefused=0 leftByKill=0 done=0
    start=$SECONDS
    while [ "$done" -lt "$kills" ] && [ $((SECONDS - start)) -lt "$limit" ]; do
        "$harness" write "$kind" "$program" "$data" >/dev/null 2>&1 &
        writer=$!
        # A random moment of the writer's life: its first writes come after a few milliseconds of start-up.
        sleep "0.0$(printf '%02d' $((RANDOM % 60 + 5)))"
        kill -9 "$writer" 2>/dev/null || true
        wait "$writer" 2>/dev/null || true
        done=$((done + 1))
        report=$("$harness" check "$kind" "$program" "$data")
        if [ "$(head -1 <<<"$report")" = "whole" ]; then
            whole=$((whole + 1))
        else
            broken=$((broken + 1))
            echo "after kill $done: $(head -1 <<<"$report")" >&2
        fi
        if [ "$(sed -n 2p <<<"$report")" != "login: answers" ]; then
            loginRefused=$((loginRefused + 1))
            echo "after kill $done: $(sed -n 2p <<<"$report")" >&2
        fi
        [ "$(sed -n 3p <<<"$report")" = "journal: 0" ] || journals=$((journals + 1))
        [ "$(tail -1 <<<"$report")" = "temporary files: 0" ] || leftByKill=$((leftByKill + 1))
    done
    "$harness" write-once "$kind" "$program" "$data" >/dev/null
    after=$("$harness" check "$kind" "$program" "$data" | tail -1 | grep -Eo '[0-9]+$')
    printf '%-9s %6d %7d %7d %13d %14d %18d %21d %8d\n' "$kind" "$done" "$whole" "$broken" "$journals" \
        "$loginRefused" "$leftByKill" "$after" $((SECONDS - start))
    if [ "$broken" -ne 0 ] || [ "$loginRefused" -ne 0 ] || [ "$after" -ne 0 ]; then
        status=1
    fi
done
exit "$status"
