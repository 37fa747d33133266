#!/bin/sh
# Fuzzes the icon loader with libFuzzer, under AddressSanitizer and UndefinedBehaviorSanitizer,
# starting from small files of every PNG encoding and of every kind of damage.
# Usage: tools/fuzz.sh [SECONDS]   (default 600; the test command runs it for 30)
# Everything is built and kept in build-fuzz/: the corpus grows from one run to the next, and a
# file that makes the loader fail is left there as crash-* with the report.
set -e
cd "$(dirname "$0")/.."
seconds=${1:-600}
dir=build-fuzz

. tools/root.sh
root_plan_of tools/install-deps.sh clang libclang-rt-14-dev
root_check
tools/install-deps.sh clang libclang-rt-14-dev
mkdir -p "$dir/corpus" "$dir/seeds"
# shellcheck disable=SC2046
set -- -std=c++17 -g -O1 -D_FILE_OFFSET_BITS=64 -Isrc -Itests $(pkg-config --cflags sdl libpng)
libraries=$(pkg-config --libs sdl libpng)

# shellcheck disable=SC2086
clang++ "$@" tests/fuzz/make_seeds.cpp $libraries -o "$dir/make_seeds"
"$dir/make_seeds" "$dir/seeds"
# shellcheck disable=SC2086
clang++ "$@" -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    tests/fuzz/icon_fuzz.cpp src/catalogue/icon.cpp src/assets/picture.cpp \
    src/common/errortext.cpp src/platform/platform.cpp $libraries \
    -o "$dir/icon_fuzz"

cd "$dir"
# Every input must be answered well within a second; no decode may need more than the bound.
exec ./icon_fuzz -max_total_time="$seconds" -max_len=65536 -timeout=2 -rss_limit_mb=512 \
    -print_final_stats=1 corpus seeds
