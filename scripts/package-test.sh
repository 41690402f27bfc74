#!/usr/bin/env bash
# Builds the Debian package from build/, checks it (lintian, desktop-file-validate, appstreamcli), installs it with
# apt-get, uses the installed tool, library and program as a user of a fresh account would, and removes it again.
# Needs root or sudo, as apt-get does. Run after scripts/build.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi

cmake --build build
rm -f build/gebruikersbeheer_*.deb
(cd build && cpack -G DEB >/dev/null)
deb=$(ls build/gebruikersbeheer_*_*.deb)
version=$(sed -n 's/^project(Gebruikersbeheer VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
echo "Package: $deb"

lintian --fail-on error --suppress-tags-from-file /dev/null "$deb"
work=$(mktemp -d)
cleanup() {
    [ -n "${gui:-}" ] && kill "$gui" 2>/dev/null
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
dpkg-deb -x "$deb" "$work/contents"
desktop-file-validate "$work"/contents/usr/share/applications/*.desktop
appstreamcli validate --no-net "$work"/contents/usr/share/metainfo/*.metainfo.xml
grep -q "version=\"$version\"" "$work"/contents/usr/share/metainfo/*.metainfo.xml

$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./$deb" >/dev/null
installed_files=$(dpkg -L gebruikersbeheer)

# A user of his own, with nothing of the build in sight.
export HOME="$work/home"
mkdir -p "$HOME"
unset XDG_CONFIG_HOME XDG_DATA_HOME
cd "$work"
[ "$(gebruikersbeheer --version)" = "gebruikersbeheer $version" ]
[ "$(gebruikersbeheer-cli --version)" = "gebruikersbeheer-cli $version" ]
gebruikersbeheer-cli --help >help.txt
grep -q "$HOME/.config/gebruikersbeheer/users.ini" help.txt
gebruikersbeheer-cli init "$work/db" >/dev/null
printf 'geheim\n' | gebruikersbeheer-cli --database "$work/db" add voornaam=Jan achternaam=Peeters level=DJ-1 >/dev/null
gebruikersbeheer-cli --database "$work/db" hours 1 alle 0-24 on >/dev/null
gebruikersbeheer-cli --database "$work/db" levels set DJ-1 Live 1 >/dev/null
gebruikersbeheer-cli --database "$work/db" list --format csv >list.csv
grep -q '^1,Jan Peeters,' list.csv
gebruikersbeheer-cli --database "$work/db" export >/dev/null
grep -q ';geheim;DJ-1;' "$HOME/.local/share/gebruikersbeheer/export/users.exp"
gebruikersbeheer-cli --database "$work/db" report telefoon --pdf "$work/telefoon.pdf" >/dev/null
[ "$(head -c 5 "$work/telefoon.pdf")" = "%PDF-" ]
printf 'geheim\n' | gebruikersbeheer-cli --database "$work/db" check-login "Jan Peeters" >login.txt
grep -q '^Toegestaan' login.txt

# The studio software's side: a program built against the installed header and library with pkg-config.
# shellcheck disable=SC2046 # pkg-config's flags are separate words
c++ -std=c++20 "$root/tests/login/consumer.cpp" -o "$work/consumer" $(pkg-config --cflags --libs gebruikersbeheer-login)
mkdir "$work/consumer-data"
"$work/consumer" "$work/consumer-data"

# The program, started from the menu's command on a screen, shows its main window over the database of the
# user's settings.
mkdir -p "$HOME/.config/gebruikersbeheer"
printf '[Files]\r\nDatabasepath=%s\r\n' "$work/db" >"$HOME/.config/gebruikersbeheer/users.ini"
Xvfb :93 -screen 0 1280x900x24 >/dev/null 2>&1 &
xvfb=$!
sleep 1
DISPLAY=:93 gebruikersbeheer >"$work/gui.log" 2>&1 &
gui=$!
shown=""
for _ in $(seq 100); do
    shown=$(DISPLAY=:93 xdotool search --onlyvisible --name '^Gebruikersbeheer$' 2>/dev/null || true)
    [ -n "$shown" ] && break
    kill -0 "$gui" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$shown" ]; then
    echo "the installed program showed no main window"
    cat "$work/gui.log"
    exit 1
fi
kill "$gui"
wait "$gui" 2>/dev/null || true
gui=""
[ ! -e /usr/bin/users.ini ] && [ ! -e /usr/bin/export ]

$sudo env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq gebruikersbeheer >/dev/null
! command -v gebruikersbeheer-cli >/dev/null
while IFS= read -r file; do
    if [ -f "$file" ] || [ -L "$file" ]; then
        echo "left after removal: $file"
        exit 1
    fi
done <<<"$installed_files"
echo "Package test: built, checked, installed, used and removed."
