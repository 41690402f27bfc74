#!/usr/bin/env bash
# Installs the build $1 into a fresh prefix and uses the login library as the studio software would, from the
# installation alone: the library exports the functions of its C header and nothing else, each with its symbol
# version; the header compiles as C99 and, with its C++ face, as C++; and the examples of the page $2
# (docs/login-check.md), built with pkg-config or run with the installed Python module, answer as the tool $3 does
# on a table of cases (compare_clients.py).
set -euo pipefail
build=$1
docs=$2
cli=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'chmod -R u+rwx "$work"; rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
include="$work/prefix/include/gebruikersbeheer"
library=$(find "$work/prefix" -name 'libgebruikersbeheer-login.so.2' | head -n 1)
test -n "$library" || { echo "no libgebruikersbeheer-login.so.2 installed"; exit 1; }
libdir=$(dirname "$library")
[ "$(objdump -p "$library" | awk '$1 == "SONAME" {print $2}')" = libgebruikersbeheer-login.so.2 ]

# Exactly the functions of the header, each of version GEBRUIKERSBEHEER_LOGIN_2.
declared=$(grep -oE '\bgb_login_[a-z_]+\(' "$include/gebruikersbeheer_login.h" | tr -d '(' | sort -u)
exported=$(nm -D --defined-only "$library" | awk '{print $3}' | sort)
expected=$( (echo GEBRUIKERSBEHEER_LOGIN_2; sed 's/$/@@GEBRUIKERSBEHEER_LOGIN_2/' <<<"$declared") | sort)
if [ "$exported" != "$expected" ]; then
    echo "the library exports other symbols than the functions of its header:"
    diff <(echo "$expected") <(echo "$exported") || true
    exit 1
fi

# The header stands on its own in C99 and in C++, with every warning an error.
cc -std=c99 -Wall -Wextra -Wpedantic -Werror -fsyntax-only -x c "$include/gebruikersbeheer_login.h"
c++ -std=c++17 -Wall -Wextra -Wpedantic -Werror -fsyntax-only -x c++ "$include/gebruikersbeheer_login.hpp"
c++ -std=c++20 -Wall -Wextra -Wpedantic -Werror -fsyntax-only -x c++ "$include/gebruikersbeheer_login.h"

export PKG_CONFIG_PATH="$libdir/pkgconfig"
export LD_LIBRARY_PATH="$libdir"
export PYTHONPATH="$work/prefix/lib/python3/dist-packages"
unset GEBRUIKERSBEHEER_LOGIN_LIBRARY
test -f "$PYTHONPATH/gebruikersbeheer/__init__.py"
mkdir "$work/table"
python3 "$here/compare_clients.py" "$docs" "$cli" "$work/table"
echo "The installed login library answers from C, C++ and Python as the tool does."
