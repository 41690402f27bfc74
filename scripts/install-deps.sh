#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Gebruikersbeheer needs.
# Idempotent: packages already present are left alone, so a second run costs a second or two.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config clang-format
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-svg-dev qt6-translations-l10n
    libqt6svg6 libsqlite3-dev libsodium-dev libgtest-dev libbenchmark-dev sqlite3 libpq-dev postgresql
    xvfb xauth xdotool openbox imagemagick poppler-utils fonts-dejavu-core
    clang-14 libclang-rt-14-dev llvm-14
    dpkg-dev file lintian desktop-file-utils appstream
    libpam0g-dev pamtester python3
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
