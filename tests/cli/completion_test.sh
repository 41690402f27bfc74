#!/usr/bin/env bash
# The bash completion of gebruikersbeheer-cli: what a Tab offers after each kind of word.
# Usage: completion_test.sh COMPLETION-FILE
set -u
source "$1"
failures=0
# expect "EXPECTED WORDS" WORD... (the last word is the one being completed)
expect() {
    local want=$1
    shift
    COMP_WORDS=(gebruikersbeheer-cli "$@")
    COMP_CWORD=$#
    COMPREPLY=()
    _gebruikersbeheer_cli
    local got="${COMPREPLY[*]}"
    if [ "$got" != "$want" ]; then
        echo "gebruikersbeheer-cli $*<Tab>: got \"$got\", expected \"$want\""
        failures=$((failures + 1))
    fi
}

expect "check-login" ch
expect "who" w
expect "list levels log" l
expect "--database --help --version" --
expect "-h" -h
expect "--database --help --sort --format" list --
expect "csv" list --format c
expect "text json" show 3 --format ""
expect "--database --help --user --since --format" log --
expect "table csv json" log --format ""
expect "table csv json" --database /tmp list --format ""
expect "voornaam" --database /srv/db --sort id list --sort voor
expect "voornaam=" add voor
expect "" set 3
expect "gemeente=" set 3 gem
expect "za zo" hours 3 z
expect "on off" hours 3 za 20-24 ""
expect "show set" levels ""
expect "DJ-1 DJ-2 DJ-3" levels set DJ
expect "JinglePad" levels set DJ-1 Jin
expect "0 1 2" levels set DJ-1 Live ""
expect "statistieken telefoon" report ""
expect "--database --help --pdf" report telefoon --
expect "--database --help --to" export --
expect "--database --help --yes" delete 3 --
expect "--database --help --at --format" who --
expect "--database --help --dry-run --replace-all --yes" import users.exp --
exit $((failures > 0))
