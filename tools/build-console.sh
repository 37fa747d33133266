#!/bin/bash
# Builds Carousel for the GP2X itself: a static old-ABI (OABI) ARMv4T program, made here from
# Debian's sources, and its SD-card package.
#
#   tools/build-console.sh            build-console/carousel.gpe and carousel-gp2x.zip
#
# On a fresh Debian 12 machine it installs what it needs (as root, or through sudo), adds a
# deb-src entry for bookworm main beside the machine's own, downloads and keeps the sources in
# build-console/sources/, and builds the C library (dietlibc), GCC's helper routines, newlib's
# maths, zlib, libpng, FreeType and SDL 1.2 once into build-console/cache/. A later run reuses
# every library whose sources, patches and recipe are unchanged. Our changes to those projects
# are the patch files in tools/console-patches/. The program is then checked (old ABI, static,
# ARMv4T only, no constructors, Linux 2.4 system calls) by tools/console-check.py.
#
# CAROUSEL_CONSOLE_TARGETS (default "carousel package") names what the launcher's build makes;
# tools/console-smoke.sh adds its test programs that way. CAROUSEL_CONSOLE_LIBRARIES_ONLY=1
# stops once the libraries are ready. CAROUSEL_CONSOLE_BUILD names another build folder, and
# CAROUSEL_CONSOLE_SOURCES and CAROUSEL_CONSOLE_CACHE let it share the downloads and libraries
# of another (tools/release-check.sh builds the package a second time that way).
#
# The package is reproducible: the same sources and Debian versions give the same zip, byte for
# byte, in any folder, at any time, for any user. Its files carry the time of the last commit
# that changed what goes into it (SOURCE_DATE_EPOCH when set), no build folder's path reaches
# the program, and carousel-gp2x.versions beside the zip names the Debian versions it came from.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
# Sorting, globbing and dates alike on every machine.
export LC_ALL=C TZ=UTC
umask 022

top=${CAROUSEL_CONSOLE_BUILD:-$root/build-console}
sources=${CAROUSEL_CONSOLE_SOURCES:-$top/sources}
cache=${CAROUSEL_CONSOLE_CACHE:-$top/cache}
stages=$cache/stages
sysroot=$cache/sysroot
bin=$cache/bin
work=$top/work
patches=$root/tools/console-patches
own_library=$root/tools/console-lib
jobs=$(nproc 2>/dev/null || echo 2)

# The console's CPU and ABI: an ARM920T (ARMv4T, no FPU) under Linux 2.4, which runs only
# old-ABI programs. Debian's EABI compiler still makes those with these options.
target_flags="-march=armv4t -marm -mabi=apcs-gnu -mfloat-abi=soft -fno-pie"
cross=arm-linux-gnueabi-
host=arm-oabi-linux
# Whatever folder the build runs in, the objects name only paths below it, and the
# libraries' dates (should any be stamped) do not follow our commits.
prefix_maps="-ffile-prefix-map=$root/= -ffile-prefix-map=$top/= -ffile-prefix-map=$cache/="
prefix_maps="$prefix_maps -ffile-prefix-map=$work/="
library_epoch=946684800

say() { echo "console build: $*"; }
fail() { echo "console build: $*" >&2; exit 1; }
now() { date +%s; }
started=$(now)

# --- What the build needs from Debian -----------------------------------------------------

# gcc: the libraries' configure scripts want a compiler for the build machine too.
packages="gcc g++-arm-linux-gnueabi binutils-arm-linux-gnueabi qemu-user file dpkg-dev xz-utils
bzip2 patch make cmake pkg-config python3 python3-pil fonts-dejavu-core ca-certificates
autoconf automake libtool"
# Source packages come from the same archive as the machine's own packages: its bookworm main
# entry, as a deb-src entry of our own when the machine has none.
source_list=/etc/apt/sources.list.d/carousel-deb-src.sources
have_sources() { [ -n "$(apt-cache showsrc zlib 2>/dev/null)" ]; }

. tools/root.sh
# shellcheck disable=SC2086
root_plan_of tools/install-deps.sh --only $packages
have_sources ||
    root_step "/usr/bin/python3 $root/tools/console-deb-src.py > $source_list"
root_check

# shellcheck disable=SC2086
tools/install-deps.sh --only $packages
if ! have_sources; then
    entry=$(/usr/bin/python3 "$root/tools/console-deb-src.py") ||
        fail "no 'deb' entry for bookworm main in /etc/apt/sources.list or sources.list.d"
    say "adding a deb-src entry for bookworm main: $source_list"
    echo "$entry" | $sudo tee "$source_list" >/dev/null
    $sudo apt-get update -qq
    have_sources || fail "apt still knows no source packages after adding $source_list"
fi

# --- Downloads, kept in build-console/sources ---------------------------------------------

mkdir -p "$sources"
download_started=$(now)
# Apt's unprivileged downloader cannot write into a folder of root's; as root it downloads itself.
apt_user=()
[ "$(id -u)" -eq 0 ] && apt_user=(-o APT::Sandbox::User=root)
(
    cd "$sources"
    for package in zlib libpng1.6 freetype libsdl1.2; do
        if ! ls "${package}"_*.dsc >/dev/null 2>&1; then
            say "downloading the source of $package"
            apt-get "${apt_user[@]}" source --download-only -qq "$package"
        fi
    done
    # Only dietlibc's upstream tarball: its Debian patch tarball is missing from the archive,
    # and our own patches are all it needs.
    if ! ls dietlibc_*.orig.tar.* >/dev/null 2>&1; then
        say "downloading dietlibc's upstream tarball"
        mkdir -p "$work"
        apt-get "${apt_user[@]}" source --download-only -qq dietlibc > "$work/dietlibc-download.log" 2>&1 || true
        ls dietlibc_*.orig.tar.* >/dev/null 2>&1 || fail "dietlibc's upstream tarball did not download"
    fi
    # GCC's and newlib's sources come as binary packages holding their tarballs.
    for package in gcc-12-source newlib-source; do
        if ! ls "${package}"_*.deb >/dev/null 2>&1; then
            say "downloading $package"
            apt-get "${apt_user[@]}" download -qq "$package"
        fi
    done
)
download_time=$(($(now) - download_started))

one() { # the single file matching a pattern in the sources folder
    local matches
    matches=$(cd "$sources" && ls $1 2>/dev/null) || true
    [ "$(echo "$matches" | grep -c .)" -eq 1 ] || fail "expected one $1 in $sources, found: ${matches:-none}"
    echo "$sources/$matches"
}

# --- The cross tools ------------------------------------------------------------------------

# Compiler commands that build for the console: Debian's cross compiler with the console's
# options, dietlibc's headers and libraries from the sysroot, and no libstdc++. Compile-only
# runs ignore the link options (-l, -Wl, -L); the start code goes in as a linker argument.
make_tools() {
    local gcc_include
    gcc_include=$(${cross}gcc -print-file-name=include)
    mkdir -p "$bin"
    local driver
    for driver in gcc g++; do
        local extra=""
        # Nothing of the C++ run time is there: no exceptions, type information or guards.
        [ $driver = g++ ] && extra="-fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-use-cxa-atexit"
        cat > "$bin/$host-$driver" <<EOF
#!/bin/sh
exec ${cross}$driver $target_flags $prefix_maps $extra -nostdinc -isystem "$sysroot/usr/include" \\
    -isystem "$gcc_include" -D__dietlibc__ "\$@" \\
    -static -no-pie -nostartfiles -nodefaultlibs -L"$sysroot/usr/lib" \\
    -Wl,"$sysroot/usr/lib/start.o" -Wl,--start-group -lc -lm -lgcc -Wl,--end-group
EOF
        chmod +x "$bin/$host-$driver"
    done
    local tool
    for tool in ar ranlib nm strip objcopy objdump readelf ld as; do
        ln -sf "$(command -v ${cross}$tool)" "$bin/$host-$tool"
    done
    ln -sf "$host-gcc" "$bin/$host-cc"
}

# --- Stages: each installs into a folder of its own, kept while its key holds ---------------

assemble_sysroot() { # the union of the finished stages, in order
    rm -rf "$sysroot"
    mkdir -p "$sysroot/usr/include" "$sysroot/usr/lib"
    local stage
    for stage in "$@"; do
        cp -a "$stages/$stage/." "$sysroot/"
    done
}

built_stages=()
stage() { # stage NAME SOURCE-PATTERN... : runs build_NAME unless its cached result is current
    local name=$1
    shift
    local key
    key=$( {
        echo "$previous_key"
        declare -f "build_$name"
        cat "$patches/$name"/*.patch 2>/dev/null || true
        [ "$name" != dietlibc ] || cat "$own_library"/*.S
        local pattern
        for pattern in "$@"; do (cd "$sources" && ls $pattern); done
    } | sha256sum | cut -d' ' -f1)
    previous_key=$key
    if [ -f "$stages/$name.key" ] && [ "$(cat "$stages/$name.key")" = "$key" ]; then
        built_stages+=("$name")
        return
    fi
    assemble_sysroot "${built_stages[@]}"
    local started_stage
    started_stage=$(now)
    say "building $name"
    rm -rf "$stages/$name" "$stages/$name.key" "$work/$name"
    mkdir -p "$stages/$name" "$work/$name"
    # Outside any "||", so that the first failing command ends the stage.
    local status=0
    set +e
    (set -e; cd "$work/$name"; export SOURCE_DATE_EPOCH=$library_epoch
        "build_$name" "$stages/$name") > "$work/$name.log" 2>&1
    status=$?
    set -e
    if [ $status -ne 0 ]; then
        tail -40 "$work/$name.log" >&2
        fail "building $name failed; the whole log is $work/$name.log"
    fi
    # Static libraries only: libtool archives would point later links at the build machine.
    find "$stages/$name" -name '*.la' -delete
    echo "$key" > "$stages/$name.key"
    rm -rf "$work/$name"
    built_stages+=("$name")
    say "$name built in $(($(now) - started_stage))s"
}

apply_patches() { # apply_patches NAME: our series NAME/NNNN-*.patch, in the order of its numbers
    local patch_file
    for patch_file in "$patches/$1"/[0-9][0-9][0-9][0-9]-*.patch; do
        [ -e "$patch_file" ] || continue
        patch -p1 --forward --quiet < "$patch_file"
    done
}

unpack_debian() { # unpack_debian PACKAGE: Debian's source with Debian's own patches applied
    dpkg-source --no-copy -x "$(one "$1_*.dsc")" src >/dev/null
    cd src
}

configure_flags=(--host=$host --build="$(gcc -dumpmachine)" --prefix=/usr
    --disable-shared --enable-static)

build_dietlibc() {
    tar xf "$(one 'dietlibc_*.orig.tar.*')"
    cd dietlibc-*
    apply_patches dietlibc
    # Unstripped objects keep the ARM mapping symbols, so that the instruction scan tells
    # code from data.
    make -j"$jobs" ARCH=arm CROSS=$cross STRIP=: EXTRACFLAGS="$target_flags $prefix_maps" \
        bin-arm/start.o bin-arm/dietlibc.a
    # Our own memcpy and memset (tools/console-lib) take the place of dietlibc's C loops.
    local routine
    for routine in "$own_library"/*.S; do
        ${cross}gcc $target_flags $prefix_maps -c "$routine" -o "bin-arm/$(basename "${routine%.S}").o"
        ${cross}ar rD bin-arm/dietlibc.a "bin-arm/$(basename "${routine%.S}").o"
    done
    mkdir -p "$1/usr/lib"
    cp -a include "$1/usr/"
    cp bin-arm/start.o "$1/usr/lib/start.o"
    cp bin-arm/dietlibc.a "$1/usr/lib/libc.a"
}

# GCC's helpers for what the processor cannot do in one instruction: division, 64-bit shifts
# and arithmetic, and floating point in software. Debian's libgcc is EABI and ARMv5TE, so they
# are built here, from GCC's own sources, for this ABI. Assembler versions where GCC has them.
libgcc_asm="_udivsi3 _divsi3 _umodsi3 _modsi3 _dvmd_tls _lshrdi3 _ashrdi3 _ashldi3
_arm_negdf2 _arm_addsubdf3 _arm_muldivdf3 _arm_cmpdf2 _arm_unorddf2 _arm_fixdfsi _arm_fixunsdfsi
_arm_truncdfsf2 _arm_negsf2 _arm_addsubsf3 _arm_muldivsf3 _arm_cmpsf2 _arm_unordsf2 _arm_fixsfsi
_arm_fixunssfsi _arm_floatdidf _arm_floatdisf _arm_floatundidf _arm_floatundisf _clzsi2 _clzdi2
_ctzsi2"
libgcc_c="_muldi3 _negdi2 _cmpdi2 _ucmpdi2 _absvsi2 _absvdi2 _addvsi3 _addvdi3 _subvsi3 _subvdi3
_mulvsi3 _mulvdi3 _negvsi2 _negvdi2 _ffssi2 _ffsdi2 _clz _ctzdi2 _popcount_tab _popcountsi2
_popcountdi2 _paritysi2 _paritydi2 _powisf2 _powidf2 _mulsc3 _muldc3 _divsc3 _divdc3 _bswapsi2
_bswapdi2 _clrsbsi2 _clrsbdi2 _fixunssfsi _fixunsdfsi _fixsfdi _fixdfdi _fixunssfdi _fixunsdfdi
_divdi3 _moddi3 _divmoddi4 _udivdi3 _umoddi3 _udivmoddi4"
build_libgcc() {
    dpkg-deb --fsys-tarfile "$(one 'gcc-12-source_*.deb')" | tar x --wildcards './usr/src/gcc-12/gcc-*.tar.*'
    tar xf usr/src/gcc-12/gcc-*.tar.* --wildcards '*/libgcc/*' '*/include/*'
    local gcc
    gcc=$(echo "$PWD"/gcc-*/)
    # The headers a GCC build would generate, reduced to what these routines read.
    mkdir -p shim
    : > shim/tconfig.h
    : > shim/coretypes.h
    : > shim/libgcc_tm.h
    echo '#include <stddef.h>' > shim/tsystem.h
    printf '#define MIN_UNITS_PER_WORD 4\n#define LIBGCC2_UNITS_PER_WORD 4\n' > shim/tm.h
    local flags="$target_flags $prefix_maps -O2 -fomit-frame-pointer -fno-stack-protector -DIN_LIBGCC2
        -fbuilding-libgcc -Dinhibit_libc -nostdinc -isystem $(${cross}gcc -print-file-name=include)
        -Ishim -I$gcc/libgcc -I$gcc/include"
    local name
    mkdir -p objects
    for name in $libgcc_asm; do
        ${cross}gcc $flags -DL$name -xassembler-with-cpp -c "$gcc/libgcc/config/arm/lib1funcs.S" \
            -o "objects/$name.o"
    done
    for name in $libgcc_c; do
        ${cross}gcc $flags -DL$name -c "$gcc/libgcc/libgcc2.c" -o "objects/$name.o"
    done
    mkdir -p "$1/usr/lib"
    ${cross}ar rcsD "$1/usr/lib/libgcc.a" objects/*.o
}

# The maths library: dietlibc's ARM port lacks pow, sin, floor and others, newlib's portable
# sources have them. errno is dietlibc's; gamma and lgamma (which need newlib's re-entrancy
# structure) are left out.
build_libm() {
    dpkg-deb --fsys-tarfile "$(one 'newlib-source_*.deb')" | tar x --wildcards './usr/src/newlib/newlib-*.tar.*'
    tar xf usr/src/newlib/newlib-*.tar.* --wildcards '*/newlib/libm/math/*' '*/newlib/libm/common/*' \
        '*/newlib/libc/include/*'
    local newlib
    newlib=$(echo "$PWD"/newlib-*/newlib)
    local flags="$target_flags $prefix_maps -O2 -fno-builtin -nostdinc -isystem $(${cross}gcc -print-file-name=include)
        -I$newlib/libc/include -I$newlib/libm/common -D__errno=__errno_location -D_LDBL_EQ_DBL"
    mkdir -p objects
    # Both folders hold files of the same name: each object is named after its folder too.
    ls "$newlib"/libm/math/*.c "$newlib"/libm/common/*.c |
        grep -v -e '/w_gamma\.c$' -e '/w_lgamma\.c$' -e '/wf_gamma\.c$' -e '/wf_lgamma\.c$' |
        xargs -P "$jobs" -I{} sh -c 'source=$1; shift; folder=${source%/*}; name=${source##*/}
            exec "$@" -c "$source" -o "objects/${folder##*/}_${name%.c}.o"' - {} ${cross}gcc $flags
    mkdir -p "$1/usr/lib"
    ${cross}ar rcsD "$1/usr/lib/libm.a" objects/*.o
}

build_zlib() {
    unpack_debian zlib
    apply_patches zlib
    CC=$host-gcc AR=$host-ar RANLIB=$host-ranlib CFLAGS="-O2" ./configure --static --prefix=/usr
    make -j"$jobs" libz.a
    make install DESTDIR="$1"
}

build_libpng() {
    unpack_debian libpng1.6
    apply_patches libpng
    ./configure "${configure_flags[@]}" --enable-arm-neon=no CFLAGS="-O2"
    make -j"$jobs"
    make install DESTDIR="$1"
}

build_freetype() {
    unpack_debian freetype
    apply_patches freetype
    # Its own copy of zlib would clash with ours at the link.
    ./configure "${configure_flags[@]}" --with-zlib=yes --with-bzip2=no --with-png=no \
        --with-harfbuzz=no --with-brotli=no --with-librsvg=no CFLAGS="-O2"
    make -j"$jobs"
    make install DESTDIR="$1"
}

# Video through the frame-buffer driver (the default wherever /dev/fb0 opens: the console
# needs no environment variable) and the dummy one (SDL_VIDEODRIVER=dummy, for tests); the pad
# through our driver of the console's own pad; no threads, audio, CD-ROM or loadable modules,
# and gettimeofday rather than clock_gettime, which Linux 2.4 lacks. The frame-buffer driver
# reads the kernel's interface headers, which dietlibc does not carry: they come from Debian's
# armel kernel headers, and fb.h is installed beside SDL for the tests' emulated frame buffer.
build_sdl() {
    unpack_debian libsdl1.2
    apply_patches sdl
    # Our joystick option is in configure.in: configure is made from it, as Debian's own build
    # makes it (debian/rules), never edited by hand.
    AUTOHEADER=true ACLOCAL="aclocal --force --install -I /usr/share/aclocal/ -I acinclude" \
        LIBTOOLIZE="libtoolize -fi" autoreconf -fi
    mkdir -p kernel/linux
    local header
    for header in fb.h vt.h i2c.h; do
        cp "/usr/arm-linux-gnueabi/include/linux/$header" kernel/linux/
    done
    ./configure "${configure_flags[@]}" CFLAGS="-O2" CPPFLAGS="-I$PWD/kernel" \
        --disable-audio --disable-cdrom --disable-threads --disable-loadso --disable-clock_gettime \
        --disable-rpath --disable-oss --disable-alsa --disable-esd --disable-pulseaudio \
        --disable-arts --disable-nas --disable-diskaudio --disable-dummyaudio --disable-mintaudio \
        --disable-video-x11 --disable-dga --disable-video-directfb --disable-video-ps2gs \
        --disable-video-ps3 --disable-video-ggi --disable-video-svga --disable-video-vgl \
        --disable-video-wscons --disable-video-aalib --disable-video-caca --disable-video-qtopia \
        --disable-video-picogui --disable-video-xbios --disable-video-gem --disable-video-opengl \
        --disable-osmesa-shared --disable-input-tslib --disable-pth --disable-nasm \
        --disable-altivec --disable-mmx --disable-3dnow --disable-sse --disable-sse2 \
        --enable-video-dummy --enable-video-fbcon --enable-joystick --enable-joystick-gp2x \
        --disable-input-events
    make -j"$jobs"
    make install DESTDIR="$1"
    mkdir -p "$1/usr/include/linux"
    cp kernel/linux/fb.h kernel/linux/i2c.h "$1/usr/include/linux/"
}

tools_started=$(now)
export PATH="$bin:$PATH"
make_tools
# A stage's key covers its recipe (the shell function), its patches, its source files, the
# compiler, the cross tools and the previous stage's key, so that a change rebuilds that stage
# and those after it.
previous_key=$( {
    ${cross}gcc --version | head -1
    echo "$target_flags"
    declare -f make_tools apply_patches unpack_debian
    declare -p configure_flags libgcc_asm libgcc_c
} | sha256sum)
stage dietlibc 'dietlibc_*.orig.tar.*'
stage libgcc 'gcc-12-source_*.deb'
stage libm 'newlib-source_*.deb'
stage zlib 'zlib_*'
stage libpng 'libpng1.6_*'
stage freetype 'freetype_*'
stage sdl 'libsdl1.2_*'
assemble_sysroot "${built_stages[@]}"
libraries_time=$(($(now) - tools_started))
say "libraries ready in $sysroot (${libraries_time}s; downloads ${download_time}s)"

if [ "${CAROUSEL_CONSOLE_LIBRARIES_ONLY:-}" = 1 ]; then
    exit 0
fi

# The package's files carry the time of the last commit that changed what goes into it
# (tools/package-inputs.txt), so that a commit of anything else leaves the zip as it is.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    mapfile -t inputs < <(grep -v -e '^#' -e '^$' tools/package-inputs.txt)
    SOURCE_DATE_EPOCH=""
    [ "$(git rev-parse --show-toplevel 2>/dev/null)" != "$root" ] ||
        SOURCE_DATE_EPOCH=$(git log -1 --format=%ct -- "${inputs[@]}")
    if [ -z "$SOURCE_DATE_EPOCH" ]; then
        SOURCE_DATE_EPOCH=315532800
        say "not a git checkout: the package's files are dated 1980-01-01 (set SOURCE_DATE_EPOCH)"
    fi
fi
export SOURCE_DATE_EPOCH
# Packed again on every run: the zip's dates follow SOURCE_DATE_EPOCH, which the build does
# not track.
rm -f "$top/launcher/carousel-gp2x.zip"

# --- The launcher ------------------------------------------------------------------------------

launcher_started=$(now)
cmake -S . -B "$top/launcher" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-gp2x.cmake" \
    -DGP2X_PREFIX="$bin/$host-" -DGP2X_SYSROOT="$sysroot" -DCMAKE_BUILD_TYPE=Release >/dev/null
# shellcheck disable=SC2086
cmake --build "$top/launcher" -j "$jobs" --target ${CAROUSEL_CONSOLE_TARGETS:-carousel package}
# The stripped program is the package's own copy, the one that goes on the card.
cp "$top/launcher/carousel" "$top/carousel.gpe.unstripped"
cp "$top/launcher/package/carousel/carousel.gpe" "$top/carousel.gpe"
cp "$top/launcher/carousel-gp2x.zip" "$top/carousel-gp2x.zip"

/usr/bin/python3 tools/console-check.py "$top/carousel.gpe.unstripped" "$top/carousel.gpe"

# --- What the package was made from -------------------------------------------------------------

# Debian's sources as downloaded, and the build machine's packages whose files shape the
# package's bytes: the cross compiler and binutils, the kernel headers SDL reads, the embedded
# font, and the Python, PIL and zlib that draw the icon and pack the zip.
font=$(sed -n 's/^CAROUSEL_FONT:[A-Z]*=//p' "$top/launcher/CMakeCache.txt")
imaging=$(/usr/bin/python3 -c 'import PIL._imaging as m; print(m.__file__)')
shaping_files=("$(command -v ${cross}gcc)" "$(command -v ${cross}g++)"
    "$(${cross}gcc -print-prog-name=cc1)" "$(${cross}gcc -print-prog-name=cc1plus)"
    "$(command -v ${cross}as)" "$(command -v ${cross}ld)" "$(command -v ${cross}strip)"
    /usr/arm-linux-gnueabi/include/linux/fb.h "$font" /usr/bin/python3 "$imaging"
    "$(ldd "$imaging" | sed -n 's/.*libz\.so\.1 => \([^ ]*\).*/\1/p')")
{
    for package in zlib libpng1.6 freetype libsdl1.2; do
        echo "source $package $(sed -n 's/^Version: //p' "$(one "${package}_*.dsc")")"
    done
    dietlibc=$(basename "$(one 'dietlibc_*.orig.tar.*')")
    dietlibc=${dietlibc#dietlibc_}
    echo "source dietlibc ${dietlibc%.orig.tar.*} (upstream tarball)"
    for package in gcc-12-source newlib-source; do
        echo "source $package $(dpkg-deb -f "$(one "${package}_*.deb")" Version)"
    done
    for file in "${shaping_files[@]}"; do
        # Alternatives and merged /usr: the file itself, then its name without /usr.
        file=$(readlink -f "$file")
        dpkg -S "$file" 2>/dev/null || dpkg -S "${file#/usr}" 2>/dev/null ||
            say "no Debian package holds $file: its version is not named" >&2
    done | sed 's/:.*//' | sort -u | while read -r package; do
        echo "tool $package $(dpkg-query -W -f '${Version}' "$package")"
    done
} > "$top/carousel-gp2x.versions"
say "launcher built and checked in $(($(now) - launcher_started))s; whole run $(($(now) - started))s"
say "$top/carousel.gpe ($(stat -c %s "$top/carousel.gpe") bytes) and $top/carousel-gp2x.zip"
say "sha256 $(sha256sum "$top/carousel-gp2x.zip" | cut -d' ' -f1), files dated $(date -u -d "@$SOURCE_DATE_EPOCH" '+%F %T') UTC"
