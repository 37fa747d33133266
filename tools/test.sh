#!/bin/sh
# Builds Carousel and runs every test: the normal build, then the whole suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, a short fuzzing run of the icon loader, and
# the suite cross-built for ARM under qemu-arm.
set -e
cd "$(dirname "$0")/.."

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

# The console's side: the same suite cross-built for 32-bit ARM, run under qemu-arm.
sh tools/test-arm.sh
