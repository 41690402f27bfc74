#!/usr/bin/env bash
# The installed tool as a script uses it: its database folder from users.ini beside it, the password from a pipe
# (no prompt on standard output), the exit statuses, and no core dumps. Usage: cli_program.sh PROGRAM
set -u
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$1" "$work/gebruikersbeheer-cli"
cli="$work/gebruikersbeheer-cli"
cp -r "$(dirname "$1")/rep" "$work/rep"
# The report program, which the tool finds beside itself.
cp "$(dirname "$1")/gebruikersbeheer-cli-report" "$work/gebruikersbeheer-cli-report"
failures=0
expect() { # expect STATUS DESCRIPTION COMMAND...
    local want=$1 what=$2
    shift 2
    "$@" >"$work/out" 2>"$work/err"
    local got=$?
    if [ "$got" -ne "$want" ]; then
        echo "$what: exit status $got, expected $want"
        cat "$work/err"
        failures=$((failures + 1))
    fi
}

expect 2 "no command" "$cli"
expect 0 "version" "$cli" --version
grep -q "^gebruikersbeheer-cli [0-9]*\.[0-9]*\.[0-9]*$" "$work/out" || { echo "version: $(cat "$work/out")"; failures=$((failures + 1)); }
expect 1 "no users.ini" "$cli" list
expect 0 "init" "$cli" init "$work/db"
printf '[Files]\r\nDatabasepath=%s\r\n' "$work/db" >"$work/users.ini"
printf 'geheim\n' >"$work/password"
expect 0 "add" "$cli" add voornaam=Jan achternaam=Peeters level=DJ-1 <"$work/password"
grep -q "toegevoegd met id 1" "$work/out" || { echo "add: $(cat "$work/out")"; failures=$((failures + 1)); }
grep -q "paswoord" "$work/out" && { echo "a prompt reached standard output"; failures=$((failures + 1)); }
expect 0 "list" "$cli" list --format csv
grep -q "^1,Jan Peeters,Jan,Peeters," "$work/out" || { echo "list: $(cat "$work/out")"; failures=$((failures + 1)); }
expect 0 "export" "$cli" export
grep -q "geheim" "$work/export/users.exp" || { echo "export: no export/users.exp beside the program"; failures=$((failures + 1)); }
expect 1 "delete without an answer" "$cli" delete 1 </dev/null
expect 2 "wrong usage" "$cli" hours 1 ma 8-30 on
"$cli" list --format csv >/dev/full 2>"$work/err"
[ $? -eq 1 ] && grep -q "uitvoer kan niet geschreven" "$work/err" || { echo "a full disk went unnoticed"; failures=$((failures + 1)); }

# Output that fails after a change: status 4, and the change is made.
"$cli" set 1 gemeente=Gent >&- 2>"$work/err"
[ $? -eq 4 ] || { echo "set with standard output closed: not status 4"; failures=$((failures + 1)); }
"$cli" show 1 | grep -q "Gent" || { echo "set with standard output closed: the change is lost"; failures=$((failures + 1)); }

# "-" and /dev/stdout are standard output; nothing named "-" is made, and a redirected file keeps the lines.
(cd "$work" && "$cli" export --to - >"$work/stdout.exp" 2>"$work/err")
[ $? -eq 0 ] && grep -q "^Jan;Peeters;Jan Peeters;.*;geheim;DJ-1;" "$work/stdout.exp" && [ ! -e "$work/-" ] \
    || { echo "export --to -: $(cat "$work/err")"; failures=$((failures + 1)); }
"$cli" export --to /dev/stdout >"$work/redirected.exp" 2>"$work/err"
cmp -s "$work/stdout.exp" "$work/redirected.exp" || { echo "export --to /dev/stdout: $(cat "$work/err")"; failures=$((failures + 1)); }
"$cli" report telefoon --pdf - >"$work/stdout.pdf" 2>"$work/err"
[ "$(head -c 5 "$work/stdout.pdf")" = "%PDF-" ] || { echo "report --pdf -: $(cat "$work/err")"; failures=$((failures + 1)); }

# What is no regular file is refused at once, as input and as output, and stays what it is.
mkfifo "$work/pijp"
expect 1 "import from a FIFO without a writer" timeout 10 "$cli" import "$work/pijp" --dry-run
grep -q "geen gewoon bestand" "$work/err" || { echo "import from a FIFO: $(cat "$work/err")"; failures=$((failures + 1)); }
expect 1 "export to a FIFO" timeout 10 "$cli" export --to "$work/pijp"
expect 1 "report to a FIFO" timeout 10 "$cli" report telefoon --pdf "$work/pijp"
[ -p "$work/pijp" ] || { echo "the FIFO was replaced"; failures=$((failures + 1)); }

# The tool holds plain passwords while it waits for an answer: no core dumps.
mkfifo "$work/answer"
"$cli" delete 1 <"$work/answer" >/dev/null 2>&1 &
pid=$!
exec 3>"$work/answer"
limited=0
for _ in $(seq 100); do
    if grep -Eq '^Max core file size +0 +0 ' "/proc/$pid/limits" 2>/dev/null; then
        limited=1
        break
    fi
    sleep 0.05
done
exec 3>&-
wait "$pid"
[ "$limited" -eq 1 ] || { echo "the tool runs with core dumps allowed"; failures=$((failures + 1)); }

exit $((failures > 0))
