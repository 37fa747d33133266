#!/bin/sh
# Start-up of the console build on the real kernel (Linux 6.1 under qemu-system-arm, as
# tools/console-kernel.sh boots it) and a FAT card: every guest instruction, the kernel's and
# the program's apart, from the program's start to its first frame on the screen, cold (the
# caches dropped after the card's mount) and warm (started again at once), counted by
# bench/kernel_count.cpp. Cards: the benchmark card of bench/make_card.py without its links
# (FAT has none), and 20 programs with a ROM folder of 0, 500, 2000 and 5000 files
# (bench/make_rom_card.py). tools/bench.sh runs it last; it runs alone as well.
#
#   tools/bench-kernel.sh [BEFORE]
#
# BEFORE: a folder holding another console build's carousel-gp2x.zip and
# carousel.gpe.unstripped (such as build-console/ of an older commit), measured beside this one.
# CAROUSEL_BENCH_KERNEL_CARDS lists the cards to measure (default "benchmark 0 500 2000 5000").
set -e
cd "$(dirname "$0")/.."
root=$PWD
before=${1:-}
dir=build-bench
work=$root/$dir/kernel
cards=${CAROUSEL_BENCH_KERNEL_CARDS:-benchmark 0 500 2000 5000}

. tools/root.sh
root_plan_of tools/install-deps.sh qemu-system-arm unzip binutils-arm-linux-gnueabi
root_plan_of tools/install-deps.sh --only dosfstools mtools gzip
root_plan_of sh tools/build-kernel.sh
root_plan_of bash tools/build-console.sh
dpkg --print-foreign-architectures | grep -qx armel || root_step "dpkg --add-architecture armel"
root_check
tools/install-deps.sh qemu-system-arm unzip binutils-arm-linux-gnueabi
sh tools/build-kernel.sh
mkdir -p "$work"
bash tools/build-console.sh >"$work/console-build.log" 2>&1 ||
    { tail -40 "$work/console-build.log"; exit 1; }
[ -f "$dir/CMakeCache.txt" ] ||
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCAROUSEL_BENCH=ON -DCAROUSEL_TESTS=OFF >/dev/null
cmake --build "$dir" -j "$(nproc 2>/dev/null || echo 2)" --target kernel_count >/dev/null

# The system menu ends at once: Escape after each first frame brings the next start.
menu=$work/menu
printf '#!/bin/sh\nexit 0\n' > "$menu"

card_folder() { # the card's own folder, written once
    folder=$work/card-$1
    if [ ! -f "$folder.stamp" ] || [ bench/make_card.py -nt "$folder.stamp" ] ||
        [ bench/make_rom_card.py -nt "$folder.stamp" ]; then
        rm -rf "$folder"
        if [ "$1" = benchmark ]; then
            /usr/bin/python3 bench/make_card.py "$folder" >/dev/null
            find "$folder" -type l -delete
        else
            /usr/bin/python3 bench/make_rom_card.py "$folder" "$1" >/dev/null
        fi
        touch "$folder.stamp"
    fi
    echo "$folder"
}

# measure LABEL ZIP PROGRAM CARD: prints "LABEL CARD cold|warm before-walk K U walk K U"
measure() {
    machine=$work/machine-$1-$4
    rm -rf "$machine"
    mkdir -p "$machine/sd"
    cp -R "$(card_folder "$4")/." "$machine/sd/"
    unzip -q "$2" -d "$machine/sd"
    sh tools/make-kernel-machine.sh "$machine/sd" "$menu" "$machine" "$machine/initramfs.cpio.gz"
    rm -rf "$machine/sd"
    /usr/bin/python3 bench/kernel_startup.py build-kernel "$machine/initramfs.cpio.gz" \
        "$root/$dir/bench/libkernel_count.so" "$3" "$machine/run" | sed "s/^/$1 $4 /"
}

results=$work/results.txt
: > "$results"
for card in $cards; do
    if [ -n "$before" ]; then
        measure before "$before/carousel-gp2x.zip" "$before/carousel.gpe.unstripped" "$card" >> "$results"
    fi
    measure now build-console/carousel-gp2x.zip build-console/carousel.gpe.unstripped "$card" >> "$results"
done

echo "start-up on the real kernel (Linux 6.1, qemu-system-arm -M versatilepb) and a FAT card on a"
echo "RAM disk: guest instructions from the program's start to its first frame, the program's"
echo "(user) and the kernel's apart, in millions; console time at 200 MHz, one instruction a cycle;"
echo "cold: the caches dropped after the mount; warm: started again at once. SDL: the kernel's part"
echo "before the walk. ROM cards: 20 programs and a ROM folder of that many files."
awk '
function m(n) { return n / 1e6 }
{
    build = $1; card = $2; start = $3
    user = $6 + $9; kernel = $5 + $8
    key = card " " start
    if (!(key in seen)) { seen[key] = 1; order[++rows] = key }
    u[build, key] = user; k[build, key] = kernel; s[build, key] = $5
    if (build == "before") have_before = 1
}
END {
    if (have_before)
        printf "  %-16s %-5s %27s | %s\n", "", "", "before", "now"
    printf "  %-16s %-5s", "card", ""
    if (have_before) printf " %8s %9s %9s |", "user", "kernel", "total"
    printf " %8s %9s %9s %8s %7s\n", "user", "kernel", "total", "time", "SDL"
    for (i = 1; i <= rows; i++) {
        split(order[i], part, " ")
        name = part[1] == "benchmark" ? "benchmark card" : part[1] == "0" ? "20 programs" \
            : "ROMs " part[1]
        printf "  %-16s %-5s", name, part[2]
        if (have_before)
            printf " %8.1f %9.1f %9.1f |", m(u["before", order[i]]), m(k["before", order[i]]),
                m(u["before", order[i]] + k["before", order[i]])
        t = u["now", order[i]] + k["now", order[i]]
        printf " %8.1f %9.1f %9.1f %6.2f s %5.1f M\n", m(u["now", order[i]]), m(k["now", order[i]]),
            m(t), t / 200e6, m(s["now", order[i]])
    }
}' "$results"
