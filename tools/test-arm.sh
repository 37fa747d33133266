#!/bin/sh
# Builds Carousel for 32-bit ARM (Debian armel) and runs every test of that build under
# qemu-arm: the GoogleTest suites, the end-to-end suites and the package check.
# Installs what it needs, including the cross compiler and the emulator.
set -e
cd "$(dirname "$0")/.."

now() { date +%s; }
start=$(now)
. tools/root.sh
root_plan_of tools/install-deps.sh g++-arm-linux-gnueabi qemu-user file
root_plan_of sh tools/make-armel-sysroot.sh build-armel/sysroot
root_check
tools/install-deps.sh g++-arm-linux-gnueabi qemu-user file
jobs=$(nproc 2>/dev/null || echo 2)

stage=$(now)
tools/make-armel-sysroot.sh build-armel/sysroot
sysroot_time=$(($(now) - stage))

stage=$(now)
cmake -S . -B build-armel -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armel.cmake
cmake --build build-armel -j "$jobs"
build_time=$(($(now) - stage))

# The tests below must run ARM code, not a stray build for this machine.
file -L build-armel/carousel build-armel/tests/test_platform
for program in build-armel/carousel build-armel/tests/test_platform; do
    if ! file -L "$program" | grep -q 'ELF 32-bit LSB .*ARM'; then
        echo "$program is not a 32-bit ARM program" >&2
        exit 1
    fi
done

# ctest reports its own time; its summary stays the last thing printed.
echo "ARM stages: sysroot ${sysroot_time}s, configure and build ${build_time}s," \
    "so far $(($(now) - start))s"
cd build-armel
exec ctest --output-on-failure -j "$jobs"
