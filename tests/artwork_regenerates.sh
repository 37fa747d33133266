#!/bin/sh
# The committed artwork is exactly what the generator draws, and meets its constraints.
set -e
source_dir="$1"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
/usr/bin/python3 "$source_dir/tools/make_artwork.py" "$out" >/dev/null
for picture in "$source_dir"/assets/*.png; do
    cmp "$picture" "$out/$(basename "$picture")"
done
/usr/bin/python3 "$source_dir/tools/check_artwork.py"
echo "artwork regenerates byte for byte"
