#!/bin/sh
# Compares what two builds of the browser show and print, byte for byte: bench/frame_dump of
# this tree against the same browse built with another commit's launcher (this tree's bench/
# goes into both), on the benchmark card, the demo card, the card of every icon layout and a card
# of long names and descriptions, with a plain and a page-flipped display, built for this machine
# and for ARM (armel, run under qemu-arm). A change meant only to make drawing cheaper must leave
# every dump as it was; and this tree's dumps for ARM must equal those for this machine.
# Usage: tools/compare-frames.sh REV   (REV: a commit, e.g. the one a branch started from)
# Everything is built and written in build-compare/; dumps that differ are kept there.
set -e
cd "$(dirname "$0")/.."
[ $# -eq 1 ] || { echo "usage: $0 REV" >&2; exit 2; }
rev=$(git rev-parse --short "$1")
top=$PWD/build-compare
old=$top/$rev
sysroot="$PWD/build-armel/sysroot"

. tools/root.sh
root_plan_of tools/install-deps.sh g++-arm-linux-gnueabi qemu-user
root_plan_of sh tools/make-armel-sysroot.sh "$sysroot"
root_check
tools/install-deps.sh g++-arm-linux-gnueabi qemu-user
tools/make-armel-sysroot.sh "$sysroot"
jobs=$(nproc 2>/dev/null || echo 2)

# Both trees built alike: Release, the benchmarks only, armel for the console's CPU.
build() {
    cmake -S "$1" -B "$2/x86" -DCMAKE_BUILD_TYPE=Release -DCAROUSEL_BENCH=ON \
        -DCAROUSEL_TESTS=OFF >/dev/null
    cmake --build "$2/x86" -j "$jobs" --target frame_dump >/dev/null
    cmake -S "$1" -B "$2/armel" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armel.cmake \
        -DCAROUSEL_ARMEL_SYSROOT="$sysroot" -DCMAKE_BUILD_TYPE=Release -DCAROUSEL_BENCH=ON \
        -DCAROUSEL_TESTS=OFF "-DCMAKE_CXX_FLAGS=-march=armv4t -mtune=arm920t" >/dev/null
    cmake --build "$2/armel" -j "$jobs" --target frame_dump >/dev/null
}
if [ ! -d "$old/src" ]; then
    mkdir -p "$old/src"
    git archive "$rev" | tar -x -C "$old/src"
fi
rm -rf "$old/src/bench"
cp -r bench "$old/src/bench"
build "$old/src" "$old"
build "$PWD" "$top/now"

cards=$top/cards
if [ ! -d "$cards/bench" ] || [ bench/make_card.py -nt "$cards/bench" ]; then
    /usr/bin/python3 bench/make_card.py "$cards/bench" >/dev/null
fi
/usr/bin/python3 bench/make_icon_card.py "$cards/icons"
if [ ! -d "$cards/long" ] || [ bench/make_long_card.py -nt "$cards/long" ]; then
    /usr/bin/python3 bench/make_long_card.py "$cards/long" 4 >/dev/null
fi
rm -rf "$cards/demo"
cp -r demo/card "$cards/demo"

# One dump: frames and log, kept only when they differ.
dump() {  # build arch card mode out
    set -- "$1" "$2" "$3" "$4" "$5"
    flag=""
    [ "$4" = page-flip ] && flag=--page-flip
    if [ "$2" = armel ]; then
        SDL_VIDEODRIVER=dummy qemu-arm -L "$sysroot" "$1/armel/bench/frame_dump" $flag \
            "$cards/$3" "$5.battery" "$5.frames" >"$5.log" 2>&1
    else
        SDL_VIDEODRIVER=dummy "$1/x86/bench/frame_dump" $flag "$cards/$3" "$5.battery" \
            "$5.frames" >"$5.log" 2>&1
    fi
}
out=$top/dumps
mkdir -p "$out"
differ=0
for arch in x86 armel; do
    for card in bench demo icons long; do
        for mode in plain page-flip; do
            name="$arch-$card-$mode"
            dump "$old" "$arch" "$card" "$mode" "$out/$name.before"
            dump "$top/now" "$arch" "$card" "$mode" "$out/$name.after"
            frames=$(($(stat -c %s "$out/$name.after.frames") / (320 * 240 * 4)))
            if cmp -s "$out/$name.before.frames" "$out/$name.after.frames" &&
                cmp -s "$out/$name.before.log" "$out/$name.after.log"; then
                printf '  %-24s same: %4d frames, %4d lines\n' "$name" "$frames" \
                    "$(wc -l <"$out/$name.after.log")"
                rm -f "$out/$name".before.*
            else
                printf '  %-24s DIFFERENT (kept in %s)\n' "$name" "$out"
                differ=1
            fi
        done
    done
done
[ $differ -eq 0 ] && echo "every dump of this tree is the same as $rev's"

# Every machine draws the same pixels: this tree's dumps for ARM equal those for this machine.
for card in bench demo icons long; do
    for mode in plain page-flip; do
        if cmp -s "$out/x86-$card-$mode.after.frames" "$out/armel-$card-$mode.after.frames" &&
            cmp -s "$out/x86-$card-$mode.after.log" "$out/armel-$card-$mode.after.log"; then
            printf '  %-24s same on x86 and armel\n' "$card-$mode"
        else
            printf '  %-24s DIFFERENT on x86 and armel (kept in %s)\n' "$card-$mode" "$out"
            differ=1
        fi
    done
done
[ $differ -eq 0 ] && rm -f "$out"/*.after.*
exit $differ
