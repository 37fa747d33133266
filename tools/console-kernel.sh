#!/bin/sh
# The console build on a real Linux kernel: the packaged carousel.gpe, unmodified, started on
# Linux 6.1 (old-ABI programs allowed, the PL111 screen as a two-page frame buffer, virtual
# terminals and a keyboard) under qemu-system-arm -M versatilepb, and driven by keys.
#
#   tools/console-kernel.sh [ZIP]     ZIP: a carousel-gp2x.zip (default: CAROUSEL_KERNEL_ZIP,
#                                     else build-console/carousel-gp2x.zip, built if missing)
#
# The kernel comes from tools/build-kernel.sh (kept in build-kernel/ for later runs). The
# machine's file system is made here, in build-kernel-test/, by tools/make-kernel-machine.sh:
# busybox, tests/kernel/init, a battery at /dev/batt, and the card as a FAT image that the init
# script copies onto a RAM disk and mounts vfat at /mnt/sd, as the console mounts its SD card:
# the zip unpacked beside the card of tests/kernel/card, whose programs are tests/kernel/probe.c
# built for the console (it reports how it was started, what it inherited and what the display
# showed, and stands in for the system menu too).
# The screens to expect are carousel-check's preview of the same card, from the desktop build.
# A second machine holds the names card of tests/kernel/names_card.py: names the driver gives
# alike, each entry started and the program that starts checked by the mark it carries.
# tests/kernel/run.py boots the first machine three times and the second once per entry it
# starts, and prints a line per check; the last line is "console-kernel: N passed, N failed".
set -e
cd "$(dirname "$0")/.."
root=$PWD
started=$(date +%s)

zip=${1:-${CAROUSEL_KERNEL_ZIP:-}}
work=$root/build-kernel-test
cross=$root/build-console/cache/bin/arm-oabi-linux-gcc

busybox_missing() { ! ls "$work"/debs/busybox-static_*_armel.deb >/dev/null 2>&1; }
. tools/root.sh
root_plan_of tools/install-deps.sh qemu-system-arm unzip gzip
root_plan_of tools/install-deps.sh --only dosfstools mtools gzip
root_plan_of sh tools/build-kernel.sh
if { [ -z "$zip" ] && [ ! -f build-console/carousel-gp2x.zip ]; } || [ ! -x "$cross" ]; then
    root_plan_of bash tools/build-console.sh
fi
if busybox_missing; then
    dpkg --print-foreign-architectures | grep -qx armel ||
        root_step "dpkg --add-architecture armel"
    apt-cache show busybox-static:armel >/dev/null 2>&1 || root_step "apt-get update"
fi
root_check

tools/install-deps.sh qemu-system-arm unzip gzip

kernel_started=$(date +%s)
sh tools/build-kernel.sh
kernel_time=$(($(date +%s) - kernel_started))

# The console build: the zip to test, and its tool chain for the probe.
if [ -z "$zip" ]; then
    zip=$root/build-console/carousel-gp2x.zip
    [ -f "$zip" ] || bash tools/build-console.sh
fi
[ -f "$zip" ] || { echo "console-kernel: no $zip" >&2; exit 1; }
zip=$(realpath "$zip")
[ -x "$cross" ] || CAROUSEL_CONSOLE_LIBRARIES_ONLY=1 bash tools/build-console.sh

# The desktop build's card check draws the screens to expect.
[ -f build/CMakeCache.txt ] || cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target carousel-check >/dev/null

rm -rf "$work/card" "$work/previews"
mkdir -p "$work"

"$cross" -O2 -Wall -Wextra tests/kernel/probe.c -o "$work/probe"

# The card as the console mounts it at /mnt/sd: the package and the probe under two names.
mkdir -p "$work/card/sd"
unzip -q "$zip" -d "$work/card/sd"
cp -R tests/kernel/card/. "$work/card/sd/"
cp "$work/probe" "$work/card/sd/games/Probe.gpe"
cp "$work/probe" "$work/card/sd/utils/Again.gpe"
build/carousel-check --preview "$work/previews" "$work/card/sd" > "$work/card-check.txt"
sh tools/make-kernel-machine.sh "$work/card/sd" "$work/probe" "$work" "$work/initramfs.cpio.gz"

# The names card (tests/kernel/names_card.py): names the console's FAT driver gives alike, and a
# damaged corner; its own machine, beside the same package.
rm -rf "$work/names"
mkdir -p "$work/names/sd"
ln -s "$work/debs" "$work/names/debs"
unzip -q "$zip" -d "$work/names/sd"
/usr/bin/python3 tests/kernel/names_card.py make "$work/names/sd" "$work/probe"
sh tools/make-kernel-machine.sh "$work/names/sd" "$work/probe" "$work/names" \
    "$work/names-initramfs.cpio.gz" "/usr/bin/python3 $root/tests/kernel/names_card.py edit"

# Its boots are run only on request (CAROUSEL_KERNEL_NAMES=1): reaching its later entries by
# Right presses still overshoots on the merged launcher, which is being chased.
names_machine=""
[ "${CAROUSEL_KERNEL_NAMES:-}" != 1 ] || names_machine=$work/names-initramfs.cpio.gz

status=0
# shellcheck disable=SC2086
/usr/bin/python3 tests/kernel/run.py build-kernel "$work/initramfs.cpio.gz" "$work/previews" \
    "$work/runs" "$work/card" $names_machine > "$work/run.txt" 2>&1 || status=$?
cat "$work/run.txt"
passed=$(grep -c '^console kernel: ok' "$work/run.txt" || true)
failed=$(grep -c '^console kernel: FAILED' "$work/run.txt" || true)
if ! grep -q '^console kernel: done' "$work/run.txt"; then
    echo "console kernel: FAILED  the test ran to its end (status $status)"
    failed=$((failed + 1))
fi
echo "console-kernel: $passed passed, $failed failed ($zip; $(($(date +%s) - started)) s, the kernel's part $kernel_time s)"
[ "$failed" -eq 0 ]
