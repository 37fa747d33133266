# Build for the console: a static old-ABI ARMv4T program. tools/build-console.sh uses it with
# the old-ABI compiler commands and libraries it makes from Debian's sources; a period cross
# tool chain of the console's users (gcc 4.x era, e.g. arm-open2x-linux- or arm-linux-, with
# SDL 1.2, libpng, zlib and FreeType built beside its C library) fits it as well. The launcher
# builds as C++98; the tests, which need C++17 and GoogleTest, are left out.
#
#   cmake -S . -B build-gp2x -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-gp2x.cmake \
#         -DGP2X_PREFIX=/opt/open2x/bin/arm-open2x-linux- -DGP2X_SYSROOT=/opt/open2x/arm-open2x-linux
#   cmake --build build-gp2x --target package
#
# GP2X_SYSROOT is where the libraries' headers, libraries and pkg-config files live
# (usr/include, usr/lib, usr/lib/pkgconfig, or the same without usr/). The compiler keeps its
# own idea of where its C library is.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(GP2X_PREFIX "${GP2X_PREFIX}" CACHE STRING "Path and prefix of the cross tools, up to and including the final '-'")
set(GP2X_SYSROOT "${GP2X_SYSROOT}" CACHE PATH "Folder holding the console's SDL libraries")
set(GP2X_STATIC ON CACHE BOOL "Link statically: the console's firmware has no SDL of its own")
# No threads: SDL is built without them, and dietlibc brings no thread library.
set(GP2X_LIBS "-lfreetype -lpng -lz -lm" CACHE STRING
    "Libraries SDL, libpng and FreeType need when linked statically")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES GP2X_PREFIX GP2X_SYSROOT)
if(NOT GP2X_PREFIX OR NOT GP2X_SYSROOT)
  message(FATAL_ERROR "Set GP2X_PREFIX (e.g. /opt/open2x/bin/arm-open2x-linux-) and GP2X_SYSROOT")
endif()

set(CMAKE_C_COMPILER ${GP2X_PREFIX}gcc)
set(CMAKE_CXX_COMPILER ${GP2X_PREFIX}g++)
set(CMAKE_CXX_STANDARD 98)
set(CAROUSEL_TESTS OFF CACHE BOOL "The tests need C++17 and run on the build machine")

set(CMAKE_FIND_ROOT_PATH "${GP2X_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(ENV{PKG_CONFIG_SYSROOT_DIR} "${GP2X_SYSROOT}")
set(ENV{PKG_CONFIG_LIBDIR} "${GP2X_SYSROOT}/usr/lib/pkgconfig:${GP2X_SYSROOT}/lib/pkgconfig")

if(GP2X_STATIC)
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
  # Appended to every link line, after the SDL libraries that need them.
  set(CMAKE_CXX_STANDARD_LIBRARIES_INIT "${GP2X_LIBS}")
endif()
