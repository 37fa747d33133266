#!/bin/sh
# The console build's tests: builds the console's libraries and launcher
# (tools/build-console.sh), then runs them under qemu-arm -cpu ti925t, an ARMv4T CPU on which
# any newer instruction traps:
#
# - the probe (tests/console/probe.cpp) over the console's C library, helpers, maths, libpng,
#   FreeType and SDL must print exactly what the same program built for this machine prints;
# - the console checks must pass on the launcher and the probe, and refuse the faults of
#   tests/console/refused.cpp and the EABI armel build;
# - the launcher, walking the demo card by itself (carousel_smoke), must print its start-up
#   lines, present its frames and start the system menu, and its lines and frames must equal
#   those of the armel build of the same walk;
# - the same walk on a card of long names and descriptions with large icons must show the same
#   frames on the console, the armel build and this machine;
# - on emulated console hardware (tests/console/hardware.py: a 16-bit frame buffer with two
#   pages and panning, and the pad's registers in a file), SDL's joystick 0 must report each
#   button of the pad, and the launcher must show the walk's frames in RGB565, slide, start a
#   program and the system menu, with no keyboard, no mouse and no SDL variable.
set -e
cd "$(dirname "$0")/.."
root=$PWD

. tools/root.sh
root_plan_of bash tools/build-console.sh
root_plan_of tools/install-deps.sh
root_plan_of tools/install-deps.sh g++-arm-linux-gnueabi qemu-user
root_plan_of sh tools/make-armel-sysroot.sh build-armel/sysroot
root_check

CAROUSEL_CONSOLE_TARGETS="carousel package carousel_smoke carousel_hardware" \
    bash tools/build-console.sh
tools/install-deps.sh

top=$root/build-console
out=$top/smoke
rm -rf "$out"
mkdir -p "$out"
cross=$top/cache/bin/arm-oabi-linux-g++
sysroot=$top/cache/sysroot
font=/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf
emulate="qemu-arm -cpu ti925t"
passed=0
failed=0
check() { # $description, then the command that must succeed: one line per test
    if "$@"; then
        echo "console smoke: ok      $description"
        passed=$((passed + 1))
    else
        echo "console smoke: FAILED  $description"
        failed=$((failed + 1))
    fi
}

# The probe, for the console and for this machine.
libraries="-lSDL -lfreetype -lpng -lz"
$cross -std=c++98 -O2 -Wall -Wextra -I"$sysroot/usr/include/SDL" \
    -I"$sysroot/usr/include/freetype2" tests/console/probe.cpp -o "$out/probe" $libraries
# shellcheck disable=SC2046
g++ -std=c++98 -O2 $(pkg-config --cflags sdl freetype2 libpng) tests/console/probe.cpp \
    -o "$out/probe-host" $(pkg-config --libs sdl freetype2 libpng)
probe_arguments="$font $root/demo/card /bin/echo the command after the probe"
# shellcheck disable=SC2086
SDL_VIDEODRIVER=dummy $emulate "$out/probe" $probe_arguments > "$out/probe.txt" 2>&1 || true
# shellcheck disable=SC2086
SDL_VIDEODRIVER=dummy "$out/probe-host" $probe_arguments > "$out/probe-host.txt" 2>&1 || true
description="probe on the ARMv4T prints what it prints here ($out/probe.txt)"
check cmp -s "$out/probe.txt" "$out/probe-host.txt"
description="probe: libpng, FreeType, SDL and the line before execv"
check grep -q '^failures 0, now /bin/echo$' "$out/probe.txt"
probe_checks=passed
/usr/bin/python3 tools/console-check.py "$out/probe" > "$out/probe-check.txt" 2>&1 ||
    probe_checks=failed
description="probe passes the console checks ($out/probe-check.txt)"
check [ $probe_checks = passed ]

# What the checks must refuse.
$cross -std=c++98 -O2 tests/console/refused.cpp -o "$out/refused"
/usr/bin/python3 tools/console-check.py "$out/refused" > "$out/refused-check.txt" 2>&1 || true
# The emulated ARMv4T must trap the ARMv5 instruction, as the console would (SIGILL).
status=0
$emulate "$out/refused" < /dev/null > /dev/null 2>&1 || status=$?
description="the ARMv4T stops the refused program at its clz (status $status)"
check [ "$status" -eq 132 ]
for fault in "FAILED  no .init_array or .ctors" "FAILED  ARMv4T instructions only.*clz" \
    "FAILED  .*180 (pread64, refused"; do
    description="checks refuse: $fault"
    check grep -q "$fault" "$out/refused-check.txt"
done

# The armel build of the same walk: EABI, dynamic, ARMv5TE, for the frames to compare with.
tools/install-deps.sh g++-arm-linux-gnueabi qemu-user
tools/make-armel-sysroot.sh build-armel/sysroot
cmake -S . -B build-armel -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armel.cmake >/dev/null
cmake --build build-armel -j "$(nproc 2>/dev/null || echo 2)" --target carousel_smoke
/usr/bin/python3 tools/console-check.py build-armel/carousel_smoke > "$out/armel-check.txt" 2>&1 || true
for fault in "FAILED  old ABI" "FAILED  statically linked" "FAILED  Tag_CPU_arch v5TE"; do
    description="checks refuse the armel build: $fault"
    check grep -q "$fault" "$out/armel-check.txt"
done

# The walk: Right to the demo card's last program, one Left and Escape, then its system menu.
walk() { # walk OUTPUT-PREFIX COMMAND...
    prefix=$1
    shift
    (
        cd "$root/demo"
        SDL_VIDEODRIVER=dummy CAROUSEL_STORAGE="${card:-$root/demo/card/}" \
            CAROUSEL_BATTERY="$root/demo/battery" CAROUSEL_SYSTEM_MENU="$root/demo/system-menu" \
            CAROUSEL_SMOKE_FRAMES="$prefix.frames" timeout -s KILL 300 "$@" > "$prefix.txt" 2>&1
    ) || echo "exit status $?" >> "$prefix.txt"
}
walk "$out/console-walk" $emulate "$top/launcher/carousel_smoke"
walk "$out/armel-walk" qemu-arm -cpu arm926 -L "$root/build-armel/sysroot" "$root/build-armel/carousel_smoke"
frames=$(grep -c '^smoke: frame' "$out/console-walk.txt" || true)
description="console launcher: start-up lines"
check grep -q '^Video init OK: 320x240 32bpp' "$out/console-walk.txt"
description="console launcher: the walk, $frames frames presented"
check grep -q '^smoke: pass 29, Escape pressed$' "$out/console-walk.txt"
description="console launcher: the system menu started at the end"
check grep -q "^Carousel was left: this is where the console's system menu would start.$" \
    "$out/console-walk.txt"
description="console launcher: lines equal the armel build's ($out/console-walk.txt)"
check cmp -s "$out/console-walk.txt" "$out/armel-walk.txt"
description="console launcher: frames equal the armel build's ($(($(stat -c %s "$out/console-walk.frames") / 307200)) frames)"
check cmp -s "$out/console-walk.frames" "$out/armel-walk.frames"

# The walk takes each entry's type from the listing, as dietlibc hands it on: no program file's
# status is read (on FAT each such read scans the whole folder again).
walk "$out/console-calls" $emulate -strace "$top/launcher/carousel_smoke"
stats=$(grep -c 'stat64(' "$out/console-calls.txt" || true)
programs=$(grep -ci 'stat64("[^"]*\.gp[eu]"' "$out/console-calls.txt" || true)
description="console launcher: the walk reads no program file's status ($programs of $stats stat64 calls, $out/console-calls.txt)"
check [ "$stats" -gt 0 -a "$programs" -eq 0 ]

# Long names and descriptions (93 and 404 bytes, round letters among them) with 512x512 icons,
# walked alike on the console, on the armel build and on this machine: every machine draws the
# same pixels, so the card check's preview is what the console shows.
/usr/bin/python3 bench/make_long_card.py "$out/long-card" 4 >/dev/null
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target carousel_smoke >/dev/null
card="$out/long-card/"
walk "$out/console-long" $emulate "$top/launcher/carousel_smoke"
walk "$out/armel-long" qemu-arm -cpu arm926 -L "$root/build-armel/sysroot" \
    "$root/build-armel/carousel_smoke"
walk "$out/x86-long" "$root/build/carousel_smoke"
card=""
# Only the frames: whether a wait sleeps at all depends on how long decoding took within it.
for build in armel x86; do
    description="long names: frames equal the $build build's ($out/$build-long.frames)"
    check cmp -s "$out/console-long.frames" "$out/$build-long.frames"
done

# The package as its owner unpacks it at the card's root, through the card check of this
# machine's build: Carousel's own entry shows its own icon and its whole description, with no
# note under its row, and nothing to warn of.
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target carousel-check >/dev/null
rm -rf "$out/package-card"
mkdir -p "$out/package-card"
(cd "$out/package-card" && cmake -E tar xf "$top/carousel-gp2x.zip")
build/carousel-check "$out/package-card" > "$out/package-check.txt" 2>&1 || true
package_row="^ *1  carousel/carousel\\.gpe  *own, 100x100  *\"$(cat "$out/package-card/carousel/carousel.des")\"\$"
description="card check of the package: its own icon and whole description ($out/package-check.txt)"
check grep -q "$package_row" "$out/package-check.txt"
description="card check of the package: no note under Carousel's row"
check sh -c "grep -A1 '$package_row' '$out/package-check.txt' | tail -n 1 | grep -q '^\$'"
description="card check of the package: no warning"
check sh -c "grep -A1 '^Warnings:' '$out/package-check.txt' | grep -qx '  none'"

# The console's screen and pad, emulated behind open, ioctl and mmap (hardware_wraps.cpp).
wraps="-Wl,--wrap=open -Wl,--wrap=ioctl -Wl,--wrap=mmap -Wl,--wrap=execve -Wl,--wrap=geteuid
    -Wl,--wrap=gettimeofday -Wl,--wrap=SDL_FBCON_HandOver"
# shellcheck disable=SC2086
$cross -std=c++98 -O2 -Wall -Wextra -I"$sysroot/usr/include/SDL" tests/console/pad_events.cpp \
    tests/console/hardware_wraps.cpp -o "$out/pad_events" $wraps -lSDL
/usr/bin/python3 tests/console/hardware.py "$top/launcher/carousel_hardware" "$out/pad_events" \
    "$out/console-walk" "$out/hardware" > "$out/hardware.txt" 2>&1 || true
cat "$out/hardware.txt"
passed=$((passed + $(grep -c '^console hardware: ok' "$out/hardware.txt" || true)))
failed=$((failed + $(grep -c '^console hardware: FAILED' "$out/hardware.txt" || true)))
description="emulated hardware: the test ran to its end ($out/hardware.txt)"
check grep -q '^console hardware: done' "$out/hardware.txt"

echo "console-smoke: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
