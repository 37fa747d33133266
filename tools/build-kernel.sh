#!/bin/sh
# Builds the Linux kernel that tools/console-kernel.sh boots under qemu-system-arm -M versatilepb:
# Debian's linux-source-6.1, allnoconfig plus tests/kernel/config-fragment (only what the test
# machine uses), cross-built with Debian's gcc-arm-linux-gnueabi.
#
#   tools/build-kernel.sh          build-kernel/zImage, versatile-pb.dtb and gen_init_cpio
#
# The result is kept with a key of everything that makes it (the source package's version, the
# fragment, the compiler's version and this recipe); a later run with the same key does nothing.
# It compiles about 800 files and says how many, and how long it took.
set -e
cd "$(dirname "$0")/.."
root=$PWD

out=$root/build-kernel
fragment=$root/tests/kernel/config-fragment
jobs=$(nproc 2>/dev/null || echo 2)
say() { echo "kernel build: $*"; }
fail() { echo "kernel build: $*" >&2; exit 1; }

packages="linux-source-6.1 gcc-arm-linux-gnueabi gcc libc6-dev make bc bison flex xz-utils"
. tools/root.sh
# shellcheck disable=SC2086
root_plan_of tools/install-deps.sh --only $packages
root_check
# shellcheck disable=SC2086
tools/install-deps.sh --only $packages

tarball=$(ls /usr/src/linux-source-6.1.tar.* 2>/dev/null | head -n 1)
[ -n "$tarball" ] || fail "no /usr/src/linux-source-6.1.tar.* after installing linux-source-6.1"

key=$( {
    dpkg-query -W -f='${Version}\n' linux-source-6.1
    dpkg-query -W -f='${Version}\n' gcc-arm-linux-gnueabi
    arm-linux-gnueabi-gcc --version | head -n 1
    cat "$fragment" "$0"
} | sha256sum | cut -d' ' -f1)

if [ -f "$out/key" ] && [ "$(cat "$out/key")" = "$key" ] &&
    [ -f "$out/zImage" ] && [ -f "$out/versatile-pb.dtb" ] && [ -x "$out/gen_init_cpio" ]; then
    exit 0
fi

started=$(date +%s)
rm -rf "$out"
mkdir -p "$out"
work=$out/work
mkdir -p "$work"
log=$out/build.log

say "unpacking $tarball"
tar -xf "$tarball" -C "$work"
src=$work/linux-source-6.1

make_kernel() {
    make -C "$src" ARCH=arm CROSS_COMPILE=arm-linux-gnueabi- -j "$jobs" "$@" >> "$log" 2>&1 ||
        { tail -40 "$log" >&2; fail "make $* failed; the whole log is $log"; }
}

say "configuring: allnoconfig and $fragment"
# Every option the fragment does not name is off, also those its lines make visible.
make_kernel allnoconfig KCONFIG_ALLCONFIG="$fragment"

# Kconfig drops what a dependency refuses without a word: every line of the fragment must hold.
grep -E '^(CONFIG_|# CONFIG_)' "$fragment" | while read -r line; do
    case "$line" in
        "# "*) name=${line#\# }; name=${name%% *}
               ! grep -q "^$name=" "$src/.config" || fail "$name is set, the fragment has it off" ;;
        *) grep -qx "$line" "$src/.config" || fail "the kernel's configuration lost: $line" ;;
    esac
done

say "building zImage and the device tree ($jobs jobs)"
make_kernel zImage versatile-pb.dtb

cp "$src/arch/arm/boot/zImage" "$out/zImage"
cp "$src/arch/arm/boot/dts/versatile-pb.dtb" "$out/versatile-pb.dtb"
cp "$src/.config" "$out/config"
compiled=$(find "$src" -name '*.o' | wc -l)
# The kernel's own initramfs writer, a single C file for the build machine.
gcc -O2 -o "$out/gen_init_cpio" "$src/usr/gen_init_cpio.c"
rm -rf "$work"
echo "$key" > "$out/key"
say "built in $(($(date +%s) - started))s, $compiled files compiled"
