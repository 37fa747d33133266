#!/bin/sh
# Benchmarks Carousel on a large generated card and prints a table: the catalogue build beside
# its floor, the instructions of browser passes and of a slide step beside a full-screen blit,
# counted on this machine by callgrind and for the console's ARM920T by qemu-arm, with their
# estimated time on the console, the launcher's start-up to its first frame phase by phase, the
# slowest icons the loader accepts, and its peak memory.
# Usage: tools/bench.sh [RUNS]   (RUNS: timed catalogue builds, median quoted; default 21)
# Everything is built and written in build-bench/; the profiles stay there.
set -e
cd "$(dirname "$0")/.."
runs=${1:-21}
dir=build-bench
# The console's ARM9 at 200 MHz, taken as 100 million instructions per second.
console_mips=100

tools/install-deps.sh valgrind g++-arm-linux-gnueabi qemu-user strace
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCAROUSEL_BENCH=ON -DCAROUSEL_TESTS=OFF >/dev/null
cmake --build "$dir" -j "$jobs" >/dev/null

# The frame benchmark again for the console's CPU, run under qemu-arm; bench/phase_count.cpp,
# built above for this machine, counts its instructions.
arm="$dir-armel"
sysroot="$PWD/build-armel/sysroot"
tools/make-armel-sysroot.sh "$sysroot"
cmake -S . -B "$arm" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armel.cmake \
    -DCAROUSEL_ARMEL_SYSROOT="$sysroot" -DCMAKE_BUILD_TYPE=Release -DCAROUSEL_BENCH=ON \
    -DCAROUSEL_TESTS=OFF "-DCMAKE_CXX_FLAGS=-march=armv4t -mtune=arm920t" >/dev/null
cmake --build "$arm" -j "$jobs" --target frame_bench startup_bench icon_bench >/dev/null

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
# Runs an ARM benchmark on the card under qemu-arm with the phase counter; its lines, on
# standard error, go to the log named.
count_arm() {
    SDL_VIDEODRIVER=dummy qemu-arm -L "$sysroot" \
        -plugin "$PWD/$dir/bench/libphase_count.so,prefix=bench_phase_" \
        "$arm/bench/$1" "$card" "$battery" >"$profiles/$2" 2>&1 ||
        { cat "$profiles/$2"; exit 1; }
}
# The ARM instructions of one phase in a log of count_arm.
phase_in() {
    sed -n "s/^phase $2 entries [0-9]* instructions //p" "$profiles/$1"
}
count_arm frame_bench arm.log
arm_count() { phase_in arm.log "$1"; }
awk -v floor="$(count floor)" -v static="$(count static)" -v redraw="$(count redraw)" \
    -v slide="$(count slide)" -v flip="$(count flip)" \
    -v afloor="$(arm_count floor)" -v astatic="$(arm_count static)" \
    -v aredraw="$(arm_count redraw)" -v aslide="$(arm_count slide)" -v aflip="$(arm_count flip)" \
    -v mips="$console_mips" '
function row(name, x86, armv) {
    printf "  %-36s %10d %7.2f %10d %7.2f %7.1f ms\n", name, x86, x86 / floor, armv, armv / afloor,
        armv / mips / 1000
}
BEGIN {
    printf "frame cost, instructions: x86-64 counted by callgrind, ARM920T (armv4t build) by qemu-arm;\n"
    printf "console time from the ARM count at %d million a second\n", mips
    printf "  %-36s %10s %7s %10s %7s %10s\n", "", "x86-64", "x floor", "ARM", "x floor", "console"
    row("floor: full-screen 32-bit blit", floor, afloor)
    row("browser pass at rest, unchanged", static, astatic)
    row("browser pass at rest, redrawn whole", redraw, aredraw)
    row("slide step (slide pass / 5)", slide / 5, aslide / 5)
    row("console flip, 32 to 16 bits (SDL)", flip, aflip)
}'
for region in static redraw slide; do
    callgrind_annotate --inclusive=no "$profiles/$region.out" >"$profiles/$region.txt" 2>/dev/null
done
echo "  profiles: $profiles/static.txt, redraw.txt, slide.txt (callgrind_annotate), arm.log"

echo
# Start-up to the first presented frame on the card: ARM instructions phase by phase (the
# console's CPU, under qemu-arm), the walk's system calls (strace), and the time against its
# floor, the same start-up on an empty card.
count_arm startup_bench startup-arm.log
phase() { phase_in startup-arm.log "$1"; }
strace -f -qq -e trace=stat,lstat,newfstatat,statx -o "$profiles/startup-stat.log" \
    "$dir/bench/startup_bench" "$card" "$battery" 2>/dev/null
strace -f -qq -e trace=open,openat -o "$profiles/startup-open.log" \
    "$dir/bench/startup_bench" "$card" "$battery" 2>/dev/null
# Only the walk looks at entries that are neither icons nor descriptions.
stats=$(grep -F "\"$card" "$profiles/startup-stat.log" | grep -cv '\.png"\|\.des"' || true)
listed=$(grep -F "\"$card" "$profiles/startup-open.log" | grep -c O_DIRECTORY || true)
empty="$PWD/$dir/empty-card"
mkdir -p "$empty"
median_us() {
    for i in 1 2 3 4 5 6 7 8 9 10 11; do
        "$dir/bench/startup_bench" "$1" "$battery" 2>&1 >/dev/null | sed -n 's/ microseconds.*//p'
    done | sort -n | sed -n 6p
}
awk -v start="$(phase start)" -v sdl="$(phase sdl)" -v walk="$(phase walk)" \
    -v icons="$(phase icons)" -v descriptions="$(phase descriptions)" -v frame="$(phase frame)" \
    -v stats="$stats" -v listed="$listed" -v card_us="$(median_us "$card")" \
    -v floor_us="$(median_us "$empty")" -v mips="$console_mips" '
function row(name, n) { printf "  %-50s %8.2f M %7.1f ms\n", name, n / 1e6, n / mips / 1000 }
BEGIN {
    printf "start-up to the first presented frame, ARM920T instructions (qemu-arm); console time\n"
    printf "at %d million a second\n", mips
    row("process start and the loader, up to main", start)
    row("SDL, the two fonts, the six embedded pictures", sdl)
    row("card walk", walk)
    row("the two icons of the first frame", icons)
    row("descriptions", descriptions)
    row("first frame and the console flip", frame)
    row("from main to the first frame", sdl + walk + icons + descriptions + frame)
    row("from process start to the first frame", start + sdl + walk + icons + descriptions + frame)
    printf "  walk: %d stat calls, %d folders listed\n", stats, listed
    printf "  time to the first frame here (median of 11): %.1f ms; floor, an empty card: %.1f ms (%.2fx)\n",
        card_us / 1000, floor_us / 1000, card_us / floor_us
}'

echo
# The slowest icons the loader accepts, and what each costs on the console's CPU.
worst="$PWD/$dir/worst-icons"
bounds=$("$dir/bench/icon_bench" --bounds)
if [ "$(cat "$worst.stamp" 2>/dev/null)" != "$bounds" ] || [ bench/make_worst_icons.py -nt "$worst.stamp" ]; then
    rm -rf "$worst"
    # shellcheck disable=SC2086
    /usr/bin/python3 bench/make_worst_icons.py "$worst" $bounds
    echo "$bounds" >"$worst.stamp"
fi
for icon in "$worst"/*.png; do
    SDL_VIDEODRIVER=dummy qemu-arm -L "$sysroot" \
        -plugin "$PWD/$dir/bench/libphase_count.so,prefix=bench_phase_" \
        "$arm/bench/icon_bench" "$icon" 2>&1 >/dev/null |
        sed -n "s|^phase decode entries 1 instructions |$(basename "$icon") |p"
done | sort -k2 -n >"$profiles/worst-icons.log"
refused=$("$dir/bench/icon_bench" "$worst"/*.png | grep -cv ' outcome [01] ' || true)
echo "the slowest icons within the bounds (side, work, bytes read: $bounds), ARM920T"
echo "instructions (qemu-arm) and console time at $console_mips million a second; of"
echo "$(wc -l <"$profiles/worst-icons.log") written, $refused refused:"
tail -n 5 "$profiles/worst-icons.log" | awk -v mips="$console_mips" \
    '{ printf "  %-44s %7.1f M %6.0f ms\n", $1, $2 / 1e6, $2 / mips / 1000 }'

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
