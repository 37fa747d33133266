#!/bin/sh
# Builds Carousel and runs every test: the normal build, then the whole suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, a short fuzzing run of the icon loader, the
# console build with its checks, smoke run and emulated console, and the suite cross-built for
# ARM under qemu-arm.
set -e
cd "$(dirname "$0")/.."

# Everything the test command installs, said up front when it cannot be.
. tools/root.sh
root_plan_of tools/install-deps.sh
root_plan_of sh tools/fuzz.sh
root_plan_of sh tools/console-smoke.sh
root_plan_of sh tools/test-arm.sh
root_plan_of sh tools/console-kernel.sh
root_check

tools/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

cmake -S . -B build-asan -DCAROUSEL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j "$jobs")

# Whatever bytes a card holds where an icon should be: a short fuzzing run of the icon loader.
sh tools/fuzz.sh 30

# The console itself: its static old-ABI build from Debian's sources, checked, and run on an
# ARMv4T under qemu-arm beside the armel build and on an emulated screen and pad (several
# minutes the first time, downloads included; the libraries are kept in build-console/ for
# later runs).
sh tools/console-smoke.sh

# The console package built twice, in two folders at two times, must be the same zip, and
# release/ must be what these sources build, unless they have moved on since it was cut.
bash tools/release-check.sh

# The same suite cross-built for 32-bit ARM (EABI, not for the console), run under qemu-arm.
sh tools/test-arm.sh

# The console build on a real Linux kernel under qemu-system-arm: the packaged carousel.gpe
# started, slid and handed over, and started again by a program (the kernel, built once from
# Debian's linux-source-6.1 in about ten minutes, is kept in build-kernel/).
sh tools/console-kernel.sh
