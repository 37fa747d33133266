#!/bin/sh
# Builds Carousel and runs it on the demo card in demo/card/. With a display it opens the
# launcher's window; without one it runs the launcher in a private X server, saves screenshots
# of the carousel before and after a slide, and leaves through Escape.
set -e
cd "$(dirname "$0")/.."
here="$PWD"

. tools/root.sh
root_plan_of tools/install-deps.sh
root_check
tools/install-deps.sh
cmake -S . -B build
cmake --build build -j "$(nproc 2>/dev/null || echo 2)"

export CAROUSEL_STORAGE="$here/demo/card/"
export CAROUSEL_BATTERY="$here/demo/battery"
export CAROUSEL_SYSTEM_MENU="$here/demo/system-menu"
export CAROUSEL_DEMO_LAUNCHER="$here/build/carousel"

if [ -n "$DISPLAY" ] && xdotool getmouselocation >/dev/null 2>&1; then
    echo "Carousel: Left/Right to browse, Return to start, Escape to leave."
    exec build/carousel
fi

echo "No display: running the demo in a private X server."
exec /usr/bin/python3 tools/demo_screenshots.py "$here/build/carousel" "$here/build/demo"
