#!/bin/sh
# Writes a battery level the way the console's battery device reports it:
# one unsigned 16-bit number, little-endian, two bytes.
usage() {
    [ -z "$1" ] || echo "$0: $1" >&2
    echo "usage: $0 LEVEL [FILE]" >&2
    echo "  LEVEL: 0..65535 (>900 plug, 746..900 full, 679..745 half, <=678 empty)" >&2
    echo "  FILE:  defaults to demo/battery" >&2
    exit 2
}

[ $# -ge 1 ] && [ $# -le 2 ] || usage
level=$1
case $level in
    '' | *[!0-9]*) usage "LEVEL must be a whole number, got '$level'" ;;
esac
# Strip leading zeros so the shell does not read the number as octal.
level=$(echo "$level" | sed 's/^0*//')
[ -n "$level" ] || level=0
if [ ${#level} -gt 5 ] || [ "$level" -gt 65535 ]; then
    usage "LEVEL $level is past 65535"
fi
file=${2:-"$(dirname "$0")/../demo/battery"}

low=$((level % 256))
high=$((level / 256))
# printf understands octal escapes in every POSIX shell; hex escapes it does not.
printf "\\$(printf %03o "$low")\\$(printf %03o "$high")" > "$file" || exit 1
echo "battery level $level written to $file"
