#!/bin/sh
# The file system of the real-kernel machine (tools/console-kernel.sh, the start-up benchmark):
# Debian's static armel busybox, tests/kernel/init, a system menu, and a card folder as a FAT
# image (tools/make-fat-card.sh) that the init script copies onto a RAM disk and mounts vfat at
# /mnt/sd, as the console mounts its SD card. Written as a gzipped cpio for -initrd.
#
#   tools/make-kernel-machine.sh CARD MENU WORK OUTPUT [EDIT]
#
# CARD: the folder the machine sees at /mnt/sd; MENU: the program installed as the system menu,
# /usr/gp2x/gp2xmenu; WORK: a folder for the busybox package and the image, kept; OUTPUT: the
# cpio.gz; EDIT: a command run with the FAT image's path before it is packed (the names card's
# damage). Needs build-kernel/gen_init_cpio (tools/build-kernel.sh).
set -e
[ $# -eq 4 ] || [ $# -eq 5 ] || { echo "usage: $0 CARD MENU WORK OUTPUT [EDIT]" >&2; exit 2; }
card=$1
menu=$(realpath "$2")
work=$3
output=$4
edit=${5:-}
root=$(cd "$(dirname "$0")/.." && pwd)

busybox_missing() { ! ls "$work"/debs/busybox-static_*_armel.deb >/dev/null 2>&1; }
. "$root/tools/root.sh"
root_plan_of "$root/tools/install-deps.sh" --only dosfstools mtools gzip
if busybox_missing; then
    dpkg --print-foreign-architectures | grep -qx armel ||
        root_step "dpkg --add-architecture armel"
    apt-cache show busybox-static:armel >/dev/null 2>&1 || root_step "apt-get update"
fi
root_check

"$root/tools/install-deps.sh" --only dosfstools mtools gzip
mkdir -p "$work/debs"
if busybox_missing; then
    if ! dpkg --print-foreign-architectures | grep -qx armel; then
        $sudo dpkg --add-architecture armel
    fi
    apt-cache show busybox-static:armel >/dev/null 2>&1 || $sudo apt-get update -qq
    (cd "$work/debs" && apt-get download -qq -o APT::Sandbox::User=root busybox-static:armel)
fi
rm -rf "$work/busybox"
dpkg-deb -x "$(ls "$work"/debs/busybox-static_*_armel.deb | tail -n 1)" "$work/busybox"
work=$(realpath "$work")

sh "$root/tools/make-fat-card.sh" "$card" "$work/card.img"
if [ -n "$edit" ]; then
    $edit "$work/card.img"
fi

# The file system, listed for the kernel's own gen_init_cpio.
{
    echo "dir /dev 0755 0 0"
    echo "nod /dev/console 0600 0 0 c 5 1"
    for folder in /proc /sys /bin /tmp /usr /usr/gp2x /mnt /mnt/sd; do
        echo "dir $folder 0755 0 0"
    done
    echo "file /bin/busybox $work/busybox/bin/busybox 0755 0 0"
    echo "slink /bin/sh busybox 0777 0 0"
    echo "file /init $root/tests/kernel/init 0755 0 0"
    echo "file /usr/gp2x/gp2xmenu $menu 0755 0 0"
    echo "file /card.img $work/card.img 0644 0 0"
} > "$work/initramfs.list"
"$root/build-kernel/gen_init_cpio" "$work/initramfs.list" | gzip -1 > "$output"
