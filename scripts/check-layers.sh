#!/usr/bin/env bash
# Fails when a file under src/ includes a header of a folder that its own folder may not use. The rule, from
# the bottom up (docs/architecture.md):
#   db, components -> settings -> report -> ui -> users, levels, editor, setup -> shell -> main.cpp
# db/ is the one door to the users database: it stands on nothing of ours, and every folder above settings/ may
# use it.
# Within the subsystem row, editor and setup stand on the user records of users/, levels on the change log of
# users/, and setup on the day strings of editor/. The command-line tool and the login check stand on the logic of the subsystem folders only (the
# login check on editor/ for the day strings as the editor reads them), and the tool also on the reports and on the
# login check.
set -euo pipefail
cd "$(dirname "$0")/../src"

declare -A allowed=(
    [db]="db"
    [components]="components"
    [settings]="components settings"
    [report]="db components settings report"
    [ui]="db components settings report ui"
    [users]="db components settings report ui users"
    [levels]="db components settings report ui users levels"
    [editor]="db components settings report ui users editor"
    [setup]="db components settings report ui users editor setup"
    [shell]="db components settings report ui users levels editor setup shell"
    [cli]="db components settings report users levels editor setup login cli"
    [login]="db components settings users levels editor login"
)

status=0
while IFS= read -r file; do
    folder=${file%%/*}
    if [ "$folder" = "$file" ]; then
        continue # main.cpp wires everything up and may include anything
    fi
    if [ -z "${allowed[$folder]+set}" ]; then
        echo "$file: the folder src/$folder/ has no place in the layers; add it to scripts/check-layers.sh and docs/architecture.md"
        status=1
        continue
    fi
    while IFS= read -r included; do
        target=${included%%/*}
        [ "$target" = "$included" ] && continue # a header of the same folder, named without its folder
        if [[ " ${allowed[$folder]} " != *" $target "* ]]; then
            echo "$file includes \"$included\": src/$folder/ may not use src/$target/"
            status=1
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find . -type f \( -name '*.h' -o -name '*.cpp' \) | sed 's#^\./##' | sort)

# The logic library is standard C++, sqlite3 and libsodium: none of its files, nor a header they include from
# src/, may bring in Qt.
logic=$(awk '/^add_library\(gb_logic/ {inside = 1; next} inside && /^\)/ {inside = 0} inside {print $1}' CMakeLists.txt)
checked=" "
pending=$logic
while [ -n "$pending" ]; do
    next=""
    for file in $pending; do
        [[ "$checked" == *" $file "* ]] && continue
        checked+="$file "
        if grep -qE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q' "$file"; then
            echo "$file is part of the logic library (or included by it) and includes Qt"
            status=1
        fi
        for included in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file"); do
            [ "${included%%/*}" = "$included" ] && included="$(dirname "$file")/$included"
            [ -f "$included" ] && next+=" $included"
        done
    done
    pending=$next
done

if [ "$status" -eq 0 ]; then
    echo "Layers: no include runs against the layers."
fi
exit "$status"
