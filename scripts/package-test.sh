#!/usr/bin/env bash
# Builds the Debian packages from build/, checks them (lintian, desktop-file-validate, appstreamcli), installs the
# login library's package alone and uses it from C and Python (no Qt may come with it), then installs the whole set
# with apt-get and uses the installed tool, library, Python module, PAM module and program as a user of a fresh
# account would, and removes everything again. Needs root or sudo, as apt-get does. Run after scripts/build.sh.
# The program is shown on the X display GB_PACKAGE_TEST_DISPLAY (default :93).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
display=${GB_PACKAGE_TEST_DISPLAY:-:93}
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
packages=(gebruikersbeheer libgebruikersbeheer-login2 libgebruikersbeheer-login-dev libpam-gebruikersbeheer
    python3-gebruikersbeheer)
apt() { $sudo env DEBIAN_FRONTEND=noninteractive apt-get "$@"; }
installed_of_ours() { dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null | awk '/ installed$/ {print $1}'; }

cmake --build build
rm -f build/*.deb
(cd build && cpack -G DEB >/dev/null)
version=$(sed -n 's/^project(Gebruikersbeheer VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=$(ls build/gebruikersbeheer_"$version"_*.deb)
library_deb=$(ls build/libgebruikersbeheer-login2_"$version"_*.deb)
debs=("$deb" "$library_deb" build/libgebruikersbeheer-login-dev_"$version"_*.deb
    build/libpam-gebruikersbeheer_"$version"_*.deb build/python3-gebruikersbeheer_"$version"_all.deb)
echo "Packages: ${debs[*]}"

# Lintian: no error, and the library in a package of its own, named after its SONAME.
lintian --fail-on error --suppress-tags-from-file /dev/null "${debs[@]}" | tee build/lintian.txt
if grep -E 'package-name-doesnt-match-sonames|link-to-shared-library-in-wrong-package' build/lintian.txt; then
    echo "lintian: the library is not packaged as Debian packages libraries"
    exit 1
fi
work=$(mktemp -d)
chmod 755 "$work"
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

# The library reaches a database server through libpq: its package must depend on the client library.
dpkg-deb -f "$library_deb" Depends | grep -qE '(^|, )libpq5( |,|$)' || { echo "the login library does not depend on libpq5"; exit 1; }

# A clean start: none of our packages installed.
mapfile -t earlier < <(installed_of_ours)
if [ ${#earlier[@]} -gt 0 ]; then
    apt purge -y -qq "${earlier[@]}" >/dev/null
fi

# The library alone, as on a studio PC that only checks logins: nothing of Qt may come with it, neither now
# nor in what it depends on.
apt install -y -qq --no-install-recommends "./$library_deb" >"$work/apt-library.txt"
[ "$(installed_of_ours)" = libgebruikersbeheer-login2 ] || { echo "more than the library was installed"; exit 1; }
if apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces \
    --no-enhances libgebruikersbeheer-login2 | grep -iE '^ *(Depends: )?<?(lib)?qt'; then
    echo "the login library pulls in Qt"
    exit 1
fi
if grep -iE '(^| )(lib)?qt' "$work/apt-library.txt"; then
    echo "installing the login library installed Qt"
    exit 1
fi
# A C client built from the header of the source tree, linked to the installed library by its SONAME, and the
# Python module of the source tree on the installed library; the database folder made by the build's tool.
mkdir "$work/alone"
build/gebruikersbeheer-cli init "$work/alone/db" >/dev/null
printf 'geheim\n' | build/gebruikersbeheer-cli --database "$work/alone/db" add voornaam=Jan achternaam=Peeters \
    level=DJ-1 >/dev/null
build/gebruikersbeheer-cli --database "$work/alone/db" hours 1 alle 0-24 on >/dev/null
build/gebruikersbeheer-cli --database "$work/alone/db" levels set DJ-1 Live 1 >/dev/null
awk '/<!-- example login.c -->/ {take = 1; next} take && /^```c$/ {inside = 1; next} inside && /^```$/ {exit}
    inside {print}' docs/login-check.md >"$work/alone/login.c"
cc -std=c99 -I src/login "$work/alone/login.c" -o "$work/alone/login" -l:libgebruikersbeheer-login.so.2
used=$(ldd "$work/alone/login" | awk '/gebruikersbeheer/ {print $3}')
[ "$(readlink -f "$used")" = "$(readlink -f /usr/lib/x86_64-linux-gnu/libgebruikersbeheer-login.so.2)" ]
printf 'geheim\n' | "$work/alone/login" "$work/alone/db" "Jan Peeters" "2026-12-12 21:00" >"$work/alone/c.txt"
grep -qx 'Toegang toegestaan' "$work/alone/c.txt"
grep -qx 'Live=1' "$work/alone/c.txt"
if printf 'fout\n' | "$work/alone/login" "$work/alone/db" "Jan Peeters" "2026-12-12 21:00" >/dev/null; then
    echo "the C client let a wrong password in"
    exit 1
fi
python=$(PYTHONPATH="$root/python" /usr/bin/python3 -c '
import sys, gebruikersbeheer
r = gebruikersbeheer.check_login(sys.argv[1], "Jan Peeters", "geheim", at="2026-12-12 21:00")
print(r.allowed, r.message, r.rights["Live"])' "$work/alone/db")
[ "$python" = "True Toegang toegestaan 1" ] || { echo "the Python module said: $python"; exit 1; }
echo "The login library alone: installed without Qt, used from C and Python."

# The whole set.
apt install -y -qq "${debs[@]/#/./}" >/dev/null
installed_files=$(dpkg -L "${packages[@]}")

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
# The installed tool loads Qt for report alone, in its report program, and libpq for no database file.
bash "$root/tests/cli/light_start.sh" "$(command -v gebruikersbeheer-cli)"
printf 'geheim\n' | gebruikersbeheer-cli --database "$work/db" check-login "Jan Peeters" >login.txt
grep -q '^Toegestaan' login.txt

# The studio software's side: the examples of the library's manual, as installed, built with pkg-config against the
# installed headers and library and run with the installed Python module, answer as the installed tool does.
mkdir "$work/table"
(unset PYTHONPATH GEBRUIKERSBEHEER_LOGIN_LIBRARY
    GB_PYTHON=/usr/bin/python3 python3 "$root/tests/login/compare_clients.py" /usr/share/doc/libgebruikersbeheer-login-dev/login-check.md \
        "$(command -v gebruikersbeheer-cli)" "$work/table")

# The installed PAM module, found by its name in the system's module folder, under pamtester.
bash "$root/tests/pam/pam_test.sh" pam_gebruikersbeheer.so "$(command -v gebruikersbeheer-cli)"

# The program, started from the menu's command on a screen, shows its main window over the database of the
# user's settings.
mkdir -p "$HOME/.config/gebruikersbeheer"
printf '[Files]\r\nDatabasepath=%s\r\n' "$work/db" >"$HOME/.config/gebruikersbeheer/users.ini"
Xvfb "$display" -screen 0 1280x900x24 >/dev/null 2>&1 &
xvfb=$!
sleep 1
DISPLAY="$display" gebruikersbeheer >"$work/gui.log" 2>&1 &
gui=$!
shown=""
for _ in $(seq 100); do
    shown=$(DISPLAY="$display" xdotool search --onlyvisible --name '^Gebruikersbeheer$' 2>/dev/null || true)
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

apt purge -y -qq "${packages[@]}" >/dev/null
[ -z "$(installed_of_ours)" ]
hash -r
if command -v gebruikersbeheer-cli >/dev/null; then
    echo "the tool is still there after the removal"
    exit 1
fi
while IFS= read -r file; do
    if [ -f "$file" ] || [ -L "$file" ]; then
        echo "left after removal: $file"
        exit 1
    fi
done <<<"$installed_files"
echo "Package test: built, checked, installed, used and removed."
