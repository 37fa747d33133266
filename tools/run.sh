#!/bin/sh
# Builds Carousel and runs it on the demo card in card/.
set -e
cd "$(dirname "$0")/.."

tools/install-deps.sh
cmake -S . -B build
cmake --build build -j "$(nproc 2>/dev/null || echo 2)"

export CAROUSEL_STORAGE="$PWD/card/"
exec build/carousel
