#!/usr/bin/env bash
# The tool starts light: no command but report loads Qt, none loads libpq for a database file, and only check-login
# and who load the login library; report loads Qt in its report program only, and writes its PDF. The dynamic linker says what each process loads (LD_DEBUG=files),
# dlopen included. Usage: light_start.sh PROGRAM (with gebruikersbeheer-cli-report and rep/ beside it)
set -u
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cli="$1"
db="$work/db"
failures=0
fail() {
    echo "$*"
    failures=$((failures + 1))
}

libraries() { # libraries FILE: the files that the process of FILE loaded
    sed -n 's/.*file=\([^ ]*\) .*/\1/p' "$1" | sort -u
}
printf '' >"$work/input"
"$cli" init "$db" >/dev/null || fail "init failed"
printf 'geheim\n' >"$work/input"
"$cli" --database "$db" add voornaam=Jan achternaam=Peeters level=DJ-1 <"$work/input" >/dev/null || fail "add failed"
"$cli" --database "$db" levels set DJ-1 Live 1 >/dev/null || fail "levels set failed"

jobs=(
    "--version"
    "--help"
    "show --help"
    "--database $db show 1"
    "--database $db show Jan_Peeters%"
    "--database $db list"
    "--database $db set 1 gemeente=Gent"
    "--database $db hours 1 za 20-24 on"
    "--database $db passwd 1"
    "--database $db add voornaam=Piet achternaam=Smet level=DJ-2"
    "--database $db delete 2 --yes"
    "--database $db check"
    "--database $db who"
    "--database $db check-login Jan_Peeters"
    "--database $db log"
    "--database $db export --to $work/users.exp"
    "--database $db levels show"
)
for job in "${jobs[@]}"; do
    # shellcheck disable=SC2086 # the words of the job
    LD_DEBUG=files LD_DEBUG_OUTPUT="$work/run" "$cli" $job <"$work/input" >"$work/out" 2>"$work/err"
    status=$?
    logs=("$work"/run.*)
    if [ "${#logs[@]}" -ne 1 ] || [ ! -f "${logs[0]}" ]; then
        fail "$job: expected one process, got ${#logs[@]}"
    elif libraries "${logs[0]}" | grep -E 'libQt|libpq'; then
        fail "$job loaded the libraries above"
    else
        # The login library for the login commands alone.
        case "$job" in
            *who* | *check-login*) libraries "${logs[0]}" | grep -q libgebruikersbeheer-login || fail "$job: no login library" ;;
            *) if libraries "${logs[0]}" | grep libgebruikersbeheer-login; then fail "$job loaded the login library"; fi ;;
        esac
    fi
    case "$job" in
        *show\ Jan_Peeters%* | *check-login*) ;; # refused or not allowed: status 1 is their answer
        *) [ "$status" -eq 0 ] || fail "$job: exit status $status: $(cat "$work/err")" ;;
    esac
    rm -f "$work"/run.*
done

# The report: Qt in the report program, not in the tool; the PDF is written.
LD_DEBUG=files LD_DEBUG_OUTPUT="$work/run" "$cli" --database "$db" report telefoon --pdf "$work/t.pdf" \
    >"$work/out" 2>"$work/err" || fail "report: $(cat "$work/err")"
[ "$(head -c 5 "$work/t.pdf" 2>/dev/null)" = "%PDF-" ] || fail "report: no PDF"
tool_logs=0
report_logs=0
for log in "$work"/run.*; do
    if grep -q 'needed by [^ ]*gebruikersbeheer-cli-report ' "$log"; then
        report_logs=$((report_logs + 1))
        libraries "$log" | grep -q 'libQt6Gui' || fail "the report program loaded no Qt Gui"
    else
        tool_logs=$((tool_logs + 1))
        if libraries "$log" | grep -E 'libQt|libpq'; then
            fail "the tool itself loaded the libraries above for report"
        fi
    fi
done
[ "$tool_logs" -eq 1 ] && [ "$report_logs" -eq 1 ] || fail "report: $tool_logs tool and $report_logs report processes"

exit $((failures > 0))
