#!/bin/sh
# Benchmarks Carousel on a large generated card and prints a table: the catalogue build beside
# its floor, the instructions of a browser pass at rest and of a slide step beside a
# full-screen blit with their estimated time on the console, and the launcher's peak memory.
# Usage: tools/bench.sh [RUNS]   (RUNS: timed catalogue builds, median quoted; default 21)
# Everything is built and written in build-bench/; the profiles stay there.
set -e
cd "$(dirname "$0")/.."
runs=${1:-21}
dir=build-bench
# The console's ARM9 at 200 MHz, taken as 100 million instructions per second.
console_mips=100

tools/install-deps.sh valgrind
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCAROUSEL_BENCH=ON -DCAROUSEL_TESTS=OFF >/dev/null
cmake --build "$dir" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

card="$PWD/$dir/card"
if [ ! -f "$card.stamp" ] || [ bench/make_card.py -nt "$card.stamp" ]; then
    /usr/bin/python3 bench/make_card.py "$card"
    touch "$card.stamp"
fi
# A full battery: two bytes, native order.
battery="$PWD/$dir/battery"
/usr/bin/python3 -c "import struct, sys; open(sys.argv[1], 'wb').write(struct.pack('=H', 800))" \
    "$battery"

echo
"$dir/bench/catalogue_bench" "$card" "$runs"

echo
profiles="$dir/callgrind"
rm -rf "$profiles"
mkdir -p "$profiles"
valgrind --tool=callgrind --instr-atstart=no --collect-atstart=no \
    --callgrind-out-file="$profiles/frame" "$dir/bench/frame_bench" "$card" "$battery" \
    >"$profiles/log" 2>&1 || { cat "$profiles/log"; exit 1; }
# Each counted region is a dump whose description names it.
count() {
    for f in "$profiles"/frame.*; do
        if grep -q "^desc: Trigger: Client Request: $1\$" "$f"; then
            sed -n 's/^totals: //p' "$f"
            cp "$f" "$profiles/$1.out"
        fi
    done
}
floor=$(count floor)
static=$(count static)
slide=$(count slide)
flip=$(count flip)
awk -v floor="$floor" -v static="$static" -v slide="$slide" -v flip="$flip" \
    -v mips="$console_mips" 'BEGIN {
    step = slide / 5
    printf "frame cost, instructions counted by callgrind; console at %d million a second\n", mips
    printf "  %-34s %12s %8s %10s\n", "", "instructions", "x floor", "console"
    printf "  %-34s %12d %8.1f %7.1f ms\n", "floor: full-screen 32-bit blit", floor, 1, floor / mips / 1000
    printf "  %-34s %12d %8.1f %7.1f ms\n", "browser pass at rest", static, static / floor, static / mips / 1000
    printf "  %-34s %12d %8.1f %7.1f ms\n", "slide step (slide pass / 5)", step, step / floor, step / mips / 1000
    printf "  %-34s %12d %8.1f %7.1f ms\n", "console flip, 32 to 16 bits (SDL)", flip, flip / floor, flip / mips / 1000
}'
for region in static slide; do
    callgrind_annotate --inclusive=no "$profiles/$region.out" >"$profiles/$region.txt" 2>/dev/null
done
echo "  profiles: $profiles/static.txt, $profiles/slide.txt (callgrind_annotate)"

echo
# The launcher itself on the card, headless; it never ends by itself, so its high-water mark
# is read once the catalogue is long built and frames are being drawn.
SDL_VIDEODRIVER=dummy CAROUSEL_STORAGE="$card" CAROUSEL_BATTERY="$battery" \
    CAROUSEL_SYSTEM_MENU=/bin/true "$dir/carousel" >/dev/null &
launcher=$!
sleep 3
peak=$(sed -n 's/^VmHWM:[[:space:]]*//p' "/proc/$launcher/status" 2>/dev/null || true)
kill -KILL "$launcher" 2>/dev/null || true
wait "$launcher" 2>/dev/null || true
echo "peak memory of the launcher on the card (VmHWM): ${peak:-not read, the launcher had ended}"
