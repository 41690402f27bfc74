#!/usr/bin/env bash
# Installs the login library from the build folder $1 into a fresh prefix, checks that it exports nothing but
# its own functions, builds tests/login/consumer.cpp ($2) with the C++ compiler $3 and pkg-config against the
# installation alone, and runs it.
set -euo pipefail
build=$1
source=$2
compiler=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
test -f "$work/prefix/include/gebruikersbeheer/login_check.h"
library=$(find "$work/prefix" -name 'libgebruikersbeheer-login.so.1' | head -n 1)
test -n "$library"
libdir=$(dirname "$library")

leaked=$(nm -D --defined-only -C "$library" | grep -E '(^| )gb::' | grep -vE '(^| )gb::login::' || true)
if [ -n "$leaked" ]; then
    echo "the library exports more than its header:"
    echo "$leaked"
    exit 1
fi

export PKG_CONFIG_PATH="$libdir/pkgconfig"
# shellcheck disable=SC2046 # pkg-config's flags are separate words
"$compiler" -std=c++20 -Wall -Wextra -Wpedantic -Werror "$source" -o "$work/consumer" \
    $(pkg-config --cflags --libs gebruikersbeheer-login)
mkdir "$work/data"
LD_LIBRARY_PATH="$libdir" "$work/consumer" "$work/data"
test -z "$(ls -A "$work/data")" || { echo "the check left files in the database folder"; exit 1; }
echo "The installed login library builds and runs a program."
