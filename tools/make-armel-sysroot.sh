#!/bin/sh
# Unpacks Debian's armel SDL 1.2, libpng, zlib and FreeType (what the launcher links), SDL_image,
# SDL_ttf and SDL_gfx (what the tests compare it with), GoogleTest and every library they need
# at run time into a folder, so that the ARM cross build can link against it and qemu-arm can run the
# result (qemu-arm -L FOLDER). Apt cannot install the armel development packages beside the
# native ones, so they are fetched with `apt-get download` and extracted with `dpkg-deb -x`.
# Usage: tools/make-armel-sysroot.sh [FOLDER]   (default: build-armel/sysroot)
# A second run with the folder complete does nothing.
set -e
cd "$(dirname "$0")/.."

sysroot=${1:-build-armel/sysroot}
debs="$sysroot.debs"
stamp="$sysroot/.carousel-sysroot"
version=4  # raise when the package list or the FreeType build changes, so that old folders are made again

if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$version" ]; then
    exit 0
fi

# Headers, pkg-config files and link-time names; their own -dev dependencies are not needed
# because nothing is linked statically but GoogleTest, except brotli's pkg-config file, which
# FreeType's names.
dev_packages="libsdl1.2-dev libpng-dev zlib1g-dev libfreetype-dev libbrotli-dev libsdl-image1.2-dev
libsdl-ttf2.0-dev libsdl-gfx1.2-dev libgtest-dev"
# What the launcher and the tests load at run time; their dependencies are added below.
runtime_roots="libsdl1.2debian libpng16-16 zlib1g libfreetype6 libsdl-image1.2 libsdl-ttf2.0-0
libsdl-gfx1.2-5 libstdc++6 libc6 libgcc-s1"

# FreeType is built from Debian's source (below): the console build's copy, or its own download.
freetype_tools="dpkg-dev patch make gcc-arm-linux-gnueabi"
source_list=/etc/apt/sources.list.d/carousel-deb-src.sources
need_freetype_source() {
    ! ls build-console/sources/freetype_*.dsc >/dev/null 2>&1 &&
        [ -z "$(apt-cache showsrc freetype 2>/dev/null)" ]
}

. tools/root.sh
dpkg --print-foreign-architectures | grep -qx armel || root_step "dpkg --add-architecture armel"
apt-cache show libsdl1.2-dev:armel >/dev/null 2>&1 || root_step "apt-get update"
# shellcheck disable=SC2086
root_plan_of tools/install-deps.sh --only $freetype_tools
need_freetype_source &&
    root_step "/usr/bin/python3 $PWD/tools/console-deb-src.py > $source_list"
root_check

if ! dpkg --print-foreign-architectures | grep -qx armel; then
    $sudo dpkg --add-architecture armel
fi
if ! apt-cache show libsdl1.2-dev:armel >/dev/null 2>&1; then
    $sudo apt-get update -qq
fi

# The run-time closure, one apt-cache call per level. Only armel packages count (the
# architecture-independent ones hold data, not code), and only the first of alternatives and
# no providers of virtual packages: those would drag in sdl12-compat with SDL 2 and Wayland.
depends() {
    apt-cache depends --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces \
        --no-enhances "$@" 2>/dev/null |
        sed -n 's/^  \(Pre\)\{0,1\}Depends: \([^<> ]*\):armel$/\2/p;
                s/^ |\(Pre\)\{0,1\}Depends: \([^<> ]*\):armel$/\2/p'
}
seen=" "
level=$runtime_roots
while [ -n "$level" ]; do
    fresh=""
    for package in $level; do
        case "$seen" in *" $package "*) continue ;; esac
        seen="$seen$package "
        fresh="$fresh $package:armel"
    done
    [ -z "$fresh" ] && break
    # shellcheck disable=SC2086
    level=$(depends $fresh | sort -u)
done
packages="$dev_packages $seen"

mkdir -p "$debs"
(
    cd "$debs"
    missing=""
    for package in $packages; do
        ls "${package}"_*_armel.deb >/dev/null 2>&1 || missing="$missing $package:armel"
    done
    if [ -n "$missing" ]; then
        # shellcheck disable=SC2086
        apt-get download -qq -o APT::Sandbox::User=root $missing
    fi
)

rm -rf "$sysroot"
mkdir -p "$sysroot"
for package in $packages; do
    dpkg-deb -x "$debs/${package}"_*_armel.deb "$sysroot"
done

# Documentation is of no use to a compiler or an emulator.
rm -rf "$sysroot/usr/share/doc" "$sysroot/usr/share/man" "$sysroot/usr/share/locale" \
    "$sysroot/usr/share/lintian" "$sysroot/usr/share/info"

# Links that point at absolute paths would leave the folder; make them point inside it.
find "$sysroot" -type l | while read -r link; do
    target=$(readlink "$link")
    case "$target" in
        /*) ln -sf "$(realpath -m --relative-to="$(dirname "$link")" "$sysroot$target")" "$link" ;;
    esac
done

# An empty loader cache: under qemu-arm -L the ARM loader would otherwise read the host's
# cache. Without one it searches the multiarch folders of the sysroot itself.
mkdir -p "$sysroot/etc"
: > "$sysroot/etc/ld.so.cache"

# Debian's armel FreeType flattens curves as 32-bit ARM does, a unit of coverage apart from
# what 64-bit machines draw; every build of Carousel draws them alike, with FreeType from
# Debian's source and our patches (tools/console-patches/freetype/), which the launcher
# and SDL_ttf then share.
# shellcheck disable=SC2086
tools/install-deps.sh --only $freetype_tools
root=$PWD
sources=$root/build-console/sources
if ! ls "$sources"/freetype_*.dsc >/dev/null 2>&1; then
    sources="$sysroot.sources"
    mkdir -p "$sources"
    if [ -z "$(apt-cache showsrc freetype 2>/dev/null)" ]; then
        /usr/bin/python3 tools/console-deb-src.py | $sudo tee "$source_list" >/dev/null
        $sudo apt-get update -qq
    fi
    (cd "$sources" && apt-get source --download-only -qq freetype)
fi
freetype=$(realpath -m "$sysroot.freetype")
rm -rf "$freetype"
mkdir -p "$freetype"
(
    cd "$freetype"
    dpkg-source --no-copy -x "$(ls "$sources"/freetype_*.dsc | head -1)" src >/dev/null 2>&1
    cd src
    for patch_file in "$root"/tools/console-patches/freetype/[0-9][0-9][0-9][0-9]-*.patch; do
        [ -e "$patch_file" ] && patch -p1 --forward --quiet < "$patch_file"
    done
    ./configure --host=arm-linux-gnueabi --prefix=/usr --with-zlib=no --with-bzip2=no \
        --with-png=no --with-harfbuzz=no --with-brotli=no --with-librsvg=no CFLAGS="-O2" \
        >/dev/null 2>&1
    make -j"$(nproc 2>/dev/null || echo 2)" >/dev/null 2>&1
    make install DESTDIR="$freetype/installed" >/dev/null 2>&1
)
cp -P "$freetype"/installed/usr/lib/libfreetype.so.6* "$sysroot/usr/lib/arm-linux-gnueabi/"
rm -rf "$freetype"

echo "$version" > "$stamp"
echo "armel sysroot ready in $sysroot ($(du -sh "$sysroot" | cut -f1))"
