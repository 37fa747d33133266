#!/bin/sh
# Writes a folder as a FAT16 image, as a console's SD card holds it, with mkfs.vfat and mtools:
# no vfat, loop device or root is needed on this machine.
#
#   tools/make-fat-card.sh FOLDER IMAGE
#
# The image has room for the folder with a quarter to spare, 16 MB at least; names keep their case
# (long names where the 8.3 form cannot hold them), names are read as UTF-8, and the folders'
# entries are written in name order (of their UTF-8 bytes). Links have no place on FAT: the script refuses a folder that holds one.
set -e
[ $# -eq 2 ] || { echo "usage: $0 FOLDER IMAGE" >&2; exit 2; }
folder=$1
image=$2
[ -d "$folder" ] || { echo "make-fat-card: no folder $folder" >&2; exit 1; }
if [ -n "$(find "$folder" -type l | head -n 1)" ]; then
    echo "make-fat-card: $folder holds links, which FAT cannot: $(find "$folder" -type l | head -n 1)" >&2
    exit 1
fi
# Clusters of 2 KB: every file's, a cluster for each folder, and each entry's long name (96
# bytes at most), with a quarter more for the tables; 16 MB at least, so that it stays FAT16.
size=$(find "$folder" -mindepth 1 \( -type f -printf 'f %s\n' \) -o \( -type d -printf 'd\n' \) |
    awk '{ k += 0.1; if ($1 == "f") k += int(($2 + 2047) / 2048) * 2; else k += 2 }
         END { k = int(k * 1.25) + 1024; print (k < 16384 ? 16384 : k) }')
rm -f "$image"
mkfs.vfat -F 16 -S 512 -s 4 -n CARD -C "$image" "$size" >/dev/null
export MTOOLS_SKIP_CHECK=1
# mtools reads names in the locale's character set: UTF-8, as a PC holds them, so that a long
# name holds the letters the PC shows and an 8.3 name the code page's bytes for them.
export LC_ALL=C.UTF-8
# Folder by folder, in name order, so that every run writes the same image.
(cd "$folder" && find . -mindepth 1 -type d | LC_ALL=C sort) | while read -r path; do
    mmd -i "$image" "::/${path#./}"
done
(cd "$folder" && echo . && find . -mindepth 1 -type d | LC_ALL=C sort) | while read -r path; do
    find "$folder/$path" -mindepth 1 -maxdepth 1 -type f -print0 | LC_ALL=C sort -z |
        xargs -0 -r sh -c 'image=$1; target=$2; shift 2; mcopy -i "$image" -m "$@" "$target"' - \
            "$image" "::/${path#./}/"
done
