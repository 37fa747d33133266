# Cross build for 32-bit ARM with Debian's arm-linux-gnueabi compilers (armel: ARMv5TE, soft
# float, the nearest Debian has to the console's ARM920T), against the SDL 1.2 family unpacked
# by tools/make-armel-sysroot.sh. Tests run under qemu-arm on that same folder.
#
#   tools/make-armel-sysroot.sh build-armel/sysroot
#   cmake -S . -B build-armel -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armel.cmake
#
# The C library and libstdc++ to link with are the cross compiler's own; the folder supplies
# the rest, and at run time everything including the loader.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabi)

set(CMAKE_C_COMPILER arm-linux-gnueabi-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)

if(NOT CAROUSEL_ARMEL_SYSROOT)
  get_filename_component(CAROUSEL_ARMEL_SYSROOT "${CMAKE_CURRENT_LIST_DIR}/../build-armel/sysroot" ABSOLUTE)
endif()
set(CAROUSEL_ARMEL_SYSROOT "${CAROUSEL_ARMEL_SYSROOT}" CACHE PATH "Folder unpacked by tools/make-armel-sysroot.sh")
# Compiler checks run in scratch projects that see only what is listed here.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CAROUSEL_ARMEL_SYSROOT)
if(NOT EXISTS "${CAROUSEL_ARMEL_SYSROOT}/usr/include/SDL/SDL.h")
  message(FATAL_ERROR "No armel SDL in ${CAROUSEL_ARMEL_SYSROOT}: run tools/make-armel-sysroot.sh first")
endif()

# Libraries, headers and packages (GoogleTest) come from the folder only; programs from the host.
set(CMAKE_FIND_ROOT_PATH "${CAROUSEL_ARMEL_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(ENV{PKG_CONFIG_SYSROOT_DIR} "${CAROUSEL_ARMEL_SYSROOT}")
set(ENV{PKG_CONFIG_LIBDIR}
  "${CAROUSEL_ARMEL_SYSROOT}/usr/lib/arm-linux-gnueabi/pkgconfig:${CAROUSEL_ARMEL_SYSROOT}/usr/share/pkgconfig")

# The SDL libraries name further libraries that the linker must find to check the link;
# PulseAudio keeps its private one in a folder of its own.
set(carousel_rpath_link "")
foreach(dir lib/arm-linux-gnueabi usr/lib/arm-linux-gnueabi usr/lib/arm-linux-gnueabi/pulseaudio)
  string(APPEND carousel_rpath_link " -Wl,-rpath-link,${CAROUSEL_ARMEL_SYSROOT}/${dir}")
endforeach()
set(CMAKE_EXE_LINKER_FLAGS_INIT "${carousel_rpath_link}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${carousel_rpath_link}")

# An ARM926 core: ARMv5TE, as close to the console's ARMv4T as Debian's armel libraries allow,
# so that no newer instruction slips through unnoticed.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -cpu arm926 -L "${CAROUSEL_ARMEL_SYSROOT}")
