#!/usr/bin/env bash
# Takes pictures of the program as an operator sees it, under Xvfb with openbox: the main window at a first start
# (no database folder set), the user list with its search box in use, and the user editor in a main window of
# 900 x 560. The program runs from copies in a temporary folder, so build/users.ini is never touched.
#
#   bash scripts/screenshots.sh [DISPLAY-NUMBER] [FOLDER]     (default :85 and build/screenshots)
set -euo pipefail
cd "$(dirname "$0")/.."
display=":${1:-85}"
out=$(realpath -m "${2:-build/screenshots}")
if [ ! -x build/gebruikersbeheer ] || [ ! -x build/tools/gb_demo ]; then
    cmake --build build --target gebruikersbeheer gb_demo reports
fi
for tool in Xvfb openbox xdotool import; do
    command -v "$tool" >/dev/null || { echo "screenshots.sh: $tool ontbreekt (scripts/install-deps.sh)" >&2; exit 1; }
done
mkdir -p "$out"
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do
    [ -S "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.1
done
DISPLAY=$display openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1
export DISPLAY=$display

# A copy of the program in its own folder, which then holds its settings and export.
install_program() {
    mkdir -p "$1"
    cp build/gebruikersbeheer "$1/"
    cp -r build/rep "$1/"
}

# Starts the program; `window` is its main window once it is shown.
start_program() {
    "$1/gebruikersbeheer" >/dev/null 2>&1 &
    app=$!
    pids+=("$app")
    window=$(xdotool search --sync --onlyvisible --name '^Gebruikersbeheer$' | head -1)
}

shoot() {
    sleep 1.5
    import -window root "$out/$1"
    echo "$out/$1"
}

stop_program() {
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
}

# 1. A first start: no users.ini beside the program.
install_program "$work/first"
start_program "$work/first"
xdotool windowsize "$window" 1024 720
shoot first-start.png
stop_program

# 2. The user list of a demo database, searched.
install_program "$work/demo"
build/tools/gb_demo "$work/demo" "$work/demo/data" >/dev/null
start_program "$work/demo"
xdotool windowsize "$window" 1100 720
xdotool windowactivate --sync "$window"
xdotool key --window "$window" ctrl+g
sleep 1
xdotool key --window "$window" ctrl+f
xdotool type --delay 120 "an"
shoot search.png

# 3. The editor in a main window of 900 x 560: the first user found, opened by keys.
xdotool key --window "$window" Escape
xdotool windowsize "$window" 900 560
sleep 0.5
xdotool key --window "$window" ctrl+f Down Down Return
shoot editor-900x560.png
stop_program
