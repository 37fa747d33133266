#!/bin/sh
# Installs the Debian packages that building, running and testing Carousel need, if missing.
# Usage: tools/install-deps.sh [extra package ...]
#        tools/install-deps.sh --only package ...   (those packages alone)
set -e
cd "$(dirname "$0")/.."

if [ "$1" = "--only" ]; then
    shift
    packages="$*"
else
    # The launcher links SDL 1.2, libpng, zlib and FreeType; SDL_image, SDL_ttf and SDL_gfx are
    # what the tests compare its pictures, text and scaling with.
    packages="cmake make g++ pkg-config libsdl1.2-dev libpng-dev zlib1g-dev libfreetype-dev
fonts-dejavu-core libsdl-image1.2-dev libsdl-ttf2.0-dev libsdl-gfx1.2-dev libgtest-dev xvfb xdotool
x11-apps imagemagick python3 python3-pil $*"
fi

. tools/root.sh
for package in $packages; do
    if ! dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed'; then
        root_package "$package"
    fi
done
root_check
missing=$(printf '%s' "$root_notes" | sed -n 's/^package //p' | tr '\n' ' ' | sed 's/ $//')
[ -z "$missing" ] && exit 0

echo "Installing: $missing"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
# shellcheck disable=SC2086
$sudo apt-get install -y -qq --no-install-recommends $missing
