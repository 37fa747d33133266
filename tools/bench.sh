#!/bin/sh
# Benchmarks Carousel on a large generated card and prints a table: the catalogue build beside
# its floor; the browser's passes, each step of a slide, the pass that takes a press and the one
# that settles after a slide, beside a full-screen copy, in instructions counted on this machine
# by callgrind and, for the console build, in ARM instructions under qemu-arm and the console's
# cycles by a model of its caches, with one slide from the press to its settled frame; the
# console build's start-up to its first frame phase by phase, and the blank's measurement on
# the emulated console's displays; the slowest icons the loader
# accepts; the heap while sliding through a whole card, on both builds; the launcher's peak
# memory; and start-up on the real kernel and a FAT card, the kernel's instructions and the
# program's apart (tools/bench-kernel.sh).
# Usage: tools/bench.sh [RUNS]   (RUNS: timed catalogue builds, median quoted; default 21)
# Everything is built and written in build-bench/ and build-bench-console/ (the console's
# libraries in build-console/, as tools/build-console.sh keeps them); the profiles stay there.
set -e
cd "$(dirname "$0")/.."
runs=${1:-21}
dir=build-bench
# Start-up: the console's ARM9 at 200 MHz, taken as 100 million instructions per second.
console_mips=100

. tools/root.sh
root_plan_of tools/install-deps.sh valgrind qemu-user strace
root_plan_of sh tools/bench-kernel.sh
root_check
tools/install-deps.sh valgrind qemu-user strace
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCAROUSEL_BENCH=ON -DCAROUSEL_TESTS=OFF >/dev/null
cmake --build "$dir" -j "$jobs" >/dev/null

# The frame, start-up and icon benchmarks again in the console build: its tool chain, its own
# libraries (dietlibc and ours, SDL, libpng, FreeType) linked statically, ARMv4T code, run
# under qemu-arm as the console's CPU (-cpu ti925t, an ARMv4T on which any newer instruction
# traps). bench/phase_count.cpp and bench/arm920t_model.cpp, built above for this machine,
# count its instructions and the console's cycles.
CAROUSEL_CONSOLE_LIBRARIES_ONLY=1 bash tools/build-console.sh >"$dir/console-libraries.log" 2>&1 ||
    { tail -40 "$dir/console-libraries.log"; exit 1; }
arm="$dir-console"
console_cache="$PWD/build-console/cache"
cmake --no-warn-unused-cli -S . -B "$arm" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-gp2x.cmake \
    -DGP2X_PREFIX="$console_cache/bin/arm-oabi-linux-" -DGP2X_SYSROOT="$console_cache/sysroot" \
    -DCMAKE_BUILD_TYPE=Release -DCAROUSEL_BENCH=ON >/dev/null
cmake --build "$arm" -j "$jobs" --target frame_bench startup_bench icon_bench memory_bench \
    carousel_hardware >/dev/null
arm_cpu="-cpu ti925t"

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
# Runs an ARM program on the card under qemu-arm with a plugin (phase_count or arm920t_model);
# its lines, on standard error, go to the log named. Addresses are not randomised, so that the
# cache model sees the same layout on every run.
run_arm() {
    # shellcheck disable=SC2086
    SDL_VIDEODRIVER=dummy setarch -R qemu-arm $arm_cpu \
        -plugin "$PWD/$dir/bench/lib$1.so,prefix=bench_phase_" \
        "$2" "$card" "$battery" >"$profiles/$3" 2>&1 || { cat "$profiles/$3"; exit 1; }
}
count_arm() { run_arm phase_count "$PWD/$arm/bench/$1" "$2"; }
# One figure of a phase in a log: instructions, cycles, ...
phase_in() {
    sed -n "s/^phase $2 entries [0-9]* .*\<$3 \([0-9]*\).*/\1/p" "$profiles/$1"
}
run_arm arm920t_model "$PWD/$arm/bench/frame_bench" model.log
regions="floor static redraw press step1 step2 step3 step4 step5 slideend settle flip drawn1 drawn2"
regions="$regions drawn3 drawn4 drawn5"
figures=""
for region in $regions; do
    figures="$figures $region $(count "$region") $(phase_in model.log "$region" instructions)"
    figures="$figures $(phase_in model.log "$region" cycles)"
done
# What the console's flips convert, in the model only: each region's cycles (and its entries,
# a presentation counting one or two).
conversions=""
for region in convrest convslide convbattery convgauge; do
    conversions="$conversions $(phase_in model.log "$region" cycles)"
    conversions="$conversions $(sed -n "s/^phase $region entries \([0-9]*\) .*/\1/p" "$profiles/model.log")"
done
echo "$figures" | awk -v conversions="$conversions" '
function row(name, r) {
    printf "  %-40s %9d %6.2f %9d %6.2f %9d %6.2f %6.2f ms\n", name, x[r], x[r] / x["floor"],
        a[r], a[r] / a["floor"], c[r], c[r] / c["floor"], c[r] / 200000
}
{
    for (i = 1; i <= NF; i += 4) { x[$i] = $(i + 1); a[$i] = $(i + 2); c[$i] = $(i + 3) }
    for (f = 1; f <= 5; f++) {
        s = "step" f
        x["mean"] += x[s] / 5; a["mean"] += a[s] / 5; c["mean"] += c[s] / 5
        if (x[s] > x["largest"]) x["largest"] = x[s]
        if (a[s] > a["largest"]) a["largest"] = a[s]
        if (c[s] > c["largest"]) c["largest"] = c[s]
        d = "drawn" f
        x["dmean"] += x[d] / 5; a["dmean"] += a[d] / 5; c["dmean"] += c[d] / 5
        if (x[d] > x["dlargest"]) x["dlargest"] = x[d]
        if (a[d] > a["dlargest"]) a["dlargest"] = a[d]
        if (c[d] > c["dlargest"]) c["dlargest"] = c[d]
    }
    printf "frame cost: x86-64 instructions (callgrind); ARM instructions and ARM920T cycles of the\n"
    printf "console build (the model of bench/arm920t_model.cpp under qemu-arm -cpu ti925t, console\n"
    printf "time at 200 MHz); each beside the floor, a full-screen copy\n"
    printf "  %-40s %9s %6s %9s %6s %9s %6s %9s\n", "", "x86-64", "x copy", "ARM", "x copy",
        "cycles", "x copy", "console"
    row("floor: full-screen 32-bit copy", "floor")
    row("browser pass at rest, unchanged", "static")
    row("browser pass at rest, drawn whole", "redraw")
    row("the press: its pass and its wait'"'"'s work", "press")
    for (f = 1; f <= 5; f++) row("slide step " f, "step" f)
    row("largest step", "largest")
    row("mean step", "mean")
    row("settle: the first pass at rest after", "settle")
    row("a slide whose gauge changed: largest step", "dlargest")
    row("... mean step", "dmean")
    row("a whole frame converted, 32 to 16 bits (SDL)", "flip")
    split(conversions, v, " ")
    rest = v[1]; slide = v[3]; battery = v[5]; gauge = v[7]
    printf "what the console'"'"'s flips convert, only where the page written differs (cycles, console\n"
    printf "time), against converting the whole frame at each flip:\n"
    printf "  %-56s %9d %6.2f ms (whole: %.2f ms)\n", "a pass at rest", rest, rest / 200000,
        c["flip"] / 200000
    printf "  %-56s %9d %6.2f ms (whole: %.2f ms)\n", "one slide, its eight presentations", slide,
        slide / 200000, 8 * c["flip"] / 200000
    printf "  %-56s %9d %6.2f ms\n", "a battery change just after a settled slide", battery,
        battery / 200000
    printf "  %-56s %9d %6.2f ms\n", "a battery change at rest", gauge, gauge / 200000
    printf "  a pass at rest in all, its pass and its presentation: %.2f ms\n",
        (c["static"] + rest) / 200000
    for (f = 1; f <= 5; f++) stepped += c["step" f]
    printf "  a held direction, per program on the console: five steps and their flips %.1f ms,\n",
        (stepped + slide) / 200000
    # From the press to the settled frame on the screen: the pass that takes the press and its
    # 500 ms wait (its work within it); the five steps, each after 50 ms; the rest of that pass;
    # the pass at rest after it; what their flips convert. The only flip that can wait for the
    # display is the settled pass'"'"'s: the others come 50 ms or more after a pan, and a frame
    # equal to the one shown is not flipped. It writes the page left at the fifth step'"'"'s pan,
    # taken at the first blank after it: with that pan at a random point of a refresh T (a
    # 60 Hz display) and d of work between them, it waits (T - d)^2 / 2T on average.
    press = c["press"] / 200000
    if (press < 500) press = 500
    refresh = 1000 / 60
    d = (c["slideend"] + c["settle"]) / 200000
    wait = d < refresh ? (refresh - d) * (refresh - d) / (2 * refresh) : 0
    whole = press + stepped / 200000 + 250 + c["slideend"] / 200000 + c["settle"] / 200000 \
        + slide / 200000 + wait
    printf "  one slide, from the press to the settled frame on the screen, its flips and the\n"
    printf "  expected wait for the blank (%.1f ms) included: %.1f ms (with drawing and flips\n", wait,
        whole
    printf "  free: 750 ms)\n"
}'
for region in static redraw press step1 settle; do
    callgrind_annotate --inclusive=no "$profiles/$region.out" >"$profiles/$region.txt" 2>/dev/null
done
echo "  profiles: $profiles/static.txt, redraw.txt, press.txt, step1.txt, settle.txt"
echo "  (callgrind_annotate), model.log (every region's fills, cast-outs and waits)"

echo
# Start-up to the first presented frame on the card: ARM instructions phase by phase (the
# console's CPU, under qemu-arm), the walk's system calls (strace), and the time against its
# floor, the same start-up on an empty card.
count_arm startup_bench startup-arm.log
phase() { phase_in startup-arm.log "$1" instructions; }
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
# The startup_bench above runs under the dummy driver, where no blank is read; the console's
# frame-buffer driver first measures the blank, which costs refreshes, not instructions: timed
# on the emulated console's displays, which keep real time.
/usr/bin/python3 bench/blank_startup.py "$arm/carousel_hardware" "$card" "$battery" 5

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
# Each through the cycle model, which counts the instructions too; sorted by cycles.
for icon in "$worst"/*.png; do
    # shellcheck disable=SC2086
    SDL_VIDEODRIVER=dummy setarch -R qemu-arm $arm_cpu \
        -plugin "$PWD/$dir/bench/libarm920t_model.so,prefix=bench_phase_" \
        "$arm/bench/icon_bench" "$icon" 2>&1 >/dev/null |
        sed -n "s|^phase decode entries 1 instructions \([0-9]*\) cycles \([0-9]*\).*|$(basename "$icon") \1 \2|p"
done | sort -k3 -n >"$profiles/worst-icons.log"
refused=$("$dir/bench/icon_bench" "$worst"/*.png | grep -cv ' outcome [01] ' || true)
echo "the slowest icons within the bounds (side, work, bytes read: $bounds): ARM920T"
echo "instructions (qemu-arm) with the console time at $console_mips million a second, and the"
echo "model's cycles at 200 MHz; of $(wc -l <"$profiles/worst-icons.log") written, $refused refused:"
tail -n 5 "$profiles/worst-icons.log" | awk -v mips="$console_mips" \
    '{ printf "  %-44s %7.1f M %6.0f ms %7.1f M cycles %6.0f ms\n", $1, $2 / 1e6,
       $2 / mips / 1000, $3 / 1e6, $3 / 200000 }'

echo
# The heap while sliding through a whole card of the longest texts and largest icons, on this
# machine and in the console build.
long="$PWD/$dir/long-card"
if [ ! -f "$long.stamp" ] || [ bench/make_long_card.py -nt "$long.stamp" ]; then
    /usr/bin/python3 bench/make_long_card.py "$long"
    touch "$long.stamp"
fi
echo "heap while sliding through a card of 100 long names and 512x512 icons, x86-64:"
SDL_VIDEODRIVER=dummy "$dir/bench/memory_bench" "$long" "$battery" | sed 's/^/  /'
echo "the same, console build (qemu-arm $arm_cpu):"
# shellcheck disable=SC2086
SDL_VIDEODRIVER=dummy qemu-arm $arm_cpu "$arm/bench/memory_bench" "$long" "$battery" | sed 's/^/  /'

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

echo
# Start-up on the real kernel and a FAT card, kernel and program apart.
sh tools/bench-kernel.sh
