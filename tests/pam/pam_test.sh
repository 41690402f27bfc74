#!/usr/bin/env bash
# The PAM module $1 under pamtester, against database folders made by the tool $2: a service file of its own in
# /etc/pam.d (pamtester knows no other place), written for the test and removed however the test ends. It loads
# the module by its absolute path. Needs root (or sudo without a password) to write /etc/pam.d; without that it is
# skipped (status 77) and says so.
set -euo pipefail
module=$1
cli=$2

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    if ! sudo -n true 2>/dev/null; then
        echo "SKIPPED: writing a service file in /etc/pam.d needs root or sudo without a password"
        exit 77
    fi
    sudo="sudo -n"
fi

work=$(mktemp -d)
chmod 755 "$work"
service="gebruikersbeheer-test-$$-$RANDOM"
hidden="$service-verborgen"
missing="$service-zonder-database"
cleanup() {
    $sudo rm -f "/etc/pam.d/$service" "/etc/pam.d/$hidden" "/etc/pam.d/$missing"
    rm -rf "$work"
}
trap cleanup EXIT

db="$work/db"
tool() { "$cli" --database "$db" "$@" >/dev/null; }
"$cli" init "$db" >/dev/null
printf 'geheim\n' | tool add voornaam=Jan achternaam=Peeters level=DJ-1
printf 'nul\n' | tool add voornaam=Piet achternaam=Nul level=NONE
printf 'nacht\n' | tool add voornaam=Lies achternaam=Klein level=DJ-2
tool hours 1 alle 0-24 on
tool hours 2 alle 0-24 on
tool levels set DJ-1 Live 1
chmod -R a+rX "$db"

write_service() { # NAME OPTIONS
    printf 'auth required %s %s\naccount required %s %s\n' "$module" "$2" "$module" "$2" \
        | $sudo tee "/etc/pam.d/$1" >/dev/null
}
write_service "$service" "database=$db detail=shown"
write_service "$hidden" "database=$db"
write_service "$missing" "database=$work/weg detail=shown"

failures=0
# SERVICE USER PASSWORD OPERATIONS EXPECTED-STATUS EXPECTED-TEXT
check() {
    local service=$1 user=$2 password=$3 operations=$4 status=$5 text=$6
    local output got=0 started ended
    started=$(date +%s%N)
    # shellcheck disable=SC2086 # the operations are separate words
    output=$(printf '%s\n' "$password" | pamtester "$service" "$user" $operations 2>&1) || got=$?
    ended=$(date +%s%N)
    if { [ "$status" = 0 ] && [ "$got" != 0 ]; } || { [ "$status" != 0 ] && [ "$got" = 0 ]; } \
        || [[ "$output" != *"$text"* ]]; then
        echo "FAILED: $user ($operations, $service): status $got, said: $output"
        echo "        expected status $status and \"$text\""
        failures=$((failures + 1))
    fi
    # A refused authentication answers only after PAM's delay (2 s, which PAM varies by a quarter or so).
    if [ "$status" != 0 ] && [ "$operations" = authenticate ] && [ $(((ended - started) / 1000000)) -lt 1000 ]; then
        echo "FAILED: $user was refused without the delay after a failure"
        failures=$((failures + 1))
    fi
}

check "$service" "Jan Peeters" geheim "authenticate acct_mgmt" 0 "successfully"
check "$service" "jan peeters" " geheim " "authenticate acct_mgmt" 0 "successfully"
check "$service" "Jan Peeters" fout "authenticate" 1 "Verkeerd paswoord"
check "$service" "Niemand" geheim "authenticate" 1 "Onbekende gebruiker"
check "$hidden" "Jan Peeters" fout "authenticate" 1 "Onbekende gebruiker of verkeerd paswoord"
check "$hidden" "Niemand" geheim "authenticate" 1 "Onbekende gebruiker of verkeerd paswoord"
check "$service" "Lies Klein" nacht "authenticate" 0 "successfully authenticated"
check "$service" "Lies Klein" nacht "authenticate acct_mgmt" 1 "Geen toegang op "
check "$service" "Piet Nul" nul "authenticate" 0 "successfully authenticated"
check "$service" "Piet Nul" nul "authenticate acct_mgmt" 1 "Het toegangsniveau NONE geeft geen toegang"
check "$missing" "Jan Peeters" geheim "authenticate" 1 "De gebruikersdatabase \"$work/weg/users.mdb\" kan niet gelezen worden"
check "$missing" "Jan Peeters" geheim "acct_mgmt" 1 "kan niet gelezen worden"
rm "$db/userlevels.sec" 2>/dev/null || true
check "$service" "Jan Peeters" geheim "authenticate" 0 "successfully authenticated"
check "$service" "Jan Peeters" geheim "authenticate acct_mgmt" 1 "Het rechtenbestand"

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "pamtester allows and refuses as the table says."
