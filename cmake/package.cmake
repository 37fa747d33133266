# The console package: what goes on the SD card, packed as a zip in the build folder. Only a
# build with a console tool chain (cmake/toolchain-gp2x.cmake, as tools/build-console.sh uses
# it) makes carousel-gp2x.zip: the console's kernel runs old-ABI programs alone, so any other
# build's package says in its name that it is not for it. Carousel is a program like any other
# there, so it brings the same companions the programs it lists have: carousel.gpe, and
# carousel.png and carousel.des beside it. The zip is packed by pack_zip.py, so that the same
# files give the same zip anywhere (dated SOURCE_DATE_EPOCH, which tools/build-console.sh sets).
#
#   cmake --build build-armel --target package
#
# Run as a script (cmake -DBINARY_DIR=... -DLAUNCHER=... -P cmake/package.cmake) it builds the
# package and checks what is in it; the console_package test does that.

# Carousel's own line on its own screen: short enough to be drawn whole.
set(CAROUSEL_PACKAGE_DESCRIPTION "The program launcher")
if(GP2X_PREFIX)
  set(CAROUSEL_PACKAGE_ZIP carousel-gp2x.zip)
elseif(NOT CMAKE_SCRIPT_MODE_FILE)
  set(CAROUSEL_PACKAGE_ZIP carousel-${CMAKE_SYSTEM_PROCESSOR}-not-for-gp2x.zip)
endif()

if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(stage ${CMAKE_BINARY_DIR}/package)
  set(folder ${stage}/carousel)
  set(zip ${CMAKE_BINARY_DIR}/${CAROUSEL_PACKAGE_ZIP})
  set(icon_script ${CMAKE_BINARY_DIR}/generated/draw_console_icon.py)
  set(description ${CMAKE_BINARY_DIR}/generated/carousel.des)
  file(WRITE ${description} "${CAROUSEL_PACKAGE_DESCRIPTION}\n")

  # Our own icon: the launcher's picture of itself, a selected box between its two
  # neighbours inside the background's black double frame. Full colour with alpha, so that
  # zooming keeps its colours.
  file(WRITE ${icon_script} [=[
import sys
from PIL import Image, ImageDraw

BLACK, WHITE = (0, 0, 0, 255), (255, 255, 255, 255)
picture = Image.new("RGBA", (100, 100), (0, 0, 0, 0))
draw = ImageDraw.Draw(picture)
draw.rounded_rectangle((0, 0, 99, 99), 14, fill=WHITE, outline=BLACK, width=3)
draw.rounded_rectangle((6, 6, 93, 93), 9, outline=BLACK, width=2)
draw.rectangle((11, 40, 28, 57), fill=(30, 180, 60, 255), outline=BLACK)
draw.rectangle((71, 40, 88, 57), fill=(40, 60, 220, 255), outline=BLACK)
draw.rectangle((32, 22, 67, 57), fill=(220, 30, 30, 255), outline=BLACK)
# The turn of the carousel: an arc under the boxes ending in an arrow head.
draw.arc((14, 50, 85, 84), 20, 160, fill=BLACK, width=3)
draw.polygon([(74, 72), (84, 62), (86, 75)], fill=BLACK)
picture.save(sys.argv[1])
]=])

  find_program(CAROUSEL_PACKAGE_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
  if(CMAKE_STRIP)
    set(copy_launcher ${CMAKE_STRIP} -o ${folder}/carousel.gpe $<TARGET_FILE:carousel>)
  else()
    set(copy_launcher ${CMAKE_COMMAND} -E copy $<TARGET_FILE:carousel> ${folder}/carousel.gpe)
  endif()

  add_custom_command(OUTPUT ${zip}
    COMMAND ${CMAKE_COMMAND} -E remove_directory ${stage}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${copy_launcher}
    COMMAND ${CAROUSEL_PACKAGE_PYTHON} ${icon_script} ${folder}/carousel.png
    COMMAND ${CMAKE_COMMAND} -E copy ${description} ${folder}/carousel.des
    COMMAND ${CMAKE_COMMAND} -E remove -f ${zip}
    COMMAND ${CAROUSEL_PACKAGE_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/pack_zip.py ${zip} ${stage}
    DEPENDS carousel ${icon_script} ${description} ${CMAKE_CURRENT_LIST_FILE}
            ${CMAKE_CURRENT_LIST_DIR}/pack_zip.py
    COMMENT "Packing ${CAROUSEL_PACKAGE_ZIP}")
  add_custom_target(package DEPENDS ${zip})

  if(CAROUSEL_TESTS)
    add_test(NAME console_package
      COMMAND ${CMAKE_COMMAND} -DBINARY_DIR=${CMAKE_BINARY_DIR} -DLAUNCHER=$<TARGET_FILE:carousel>
              "-DDESCRIPTION=${CAROUSEL_PACKAGE_DESCRIPTION}"
              -DCAROUSEL_PACKAGE_ZIP=${CAROUSEL_PACKAGE_ZIP} -P ${CMAKE_CURRENT_LIST_FILE})
  endif()
  return()
endif()

# Script mode: build the package, unpack it and check each piece.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} --target package
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "package target failed:\n${out}")
endif()
set(unpacked ${BINARY_DIR}/package-check)
file(REMOVE_RECURSE ${unpacked})
file(MAKE_DIRECTORY ${unpacked})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${BINARY_DIR}/${CAROUSEL_PACKAGE_ZIP}
  WORKING_DIRECTORY ${unpacked} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${CAROUSEL_PACKAGE_ZIP} does not unpack")
endif()

file(GLOB_RECURSE names RELATIVE ${unpacked} ${unpacked}/*)
list(SORT names)
set(expected carousel/carousel.des carousel/carousel.gpe carousel/carousel.png)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "package holds '${names}', expected '${expected}'")
endif()

# The launcher itself, for the same machine as the build's launcher (ELF e_machine).
file(READ ${unpacked}/carousel/carousel.gpe gpe_head HEX LIMIT 20)
file(READ ${LAUNCHER} launcher_head HEX LIMIT 20)
string(SUBSTRING "${gpe_head}" 0 8 magic)
string(SUBSTRING "${gpe_head}" 36 4 gpe_machine)
string(SUBSTRING "${launcher_head}" 36 4 launcher_machine)
if(NOT magic STREQUAL "7f454c46" OR NOT gpe_machine STREQUAL launcher_machine)
  message(FATAL_ERROR "carousel.gpe is not the launcher's executable")
endif()
execute_process(COMMAND test -x ${unpacked}/carousel/carousel.gpe RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "carousel.gpe lost its execute permission")
endif()

# The icon: a PNG with alpha (colour type 6), between 32 and 100 pixels a side.
file(READ ${unpacked}/carousel/carousel.png png_head HEX LIMIT 26)
string(SUBSTRING "${png_head}" 0 16 signature)
string(SUBSTRING "${png_head}" 32 8 width_hex)
string(SUBSTRING "${png_head}" 40 8 height_hex)
string(SUBSTRING "${png_head}" 50 2 colour_type)
math(EXPR width "0x${width_hex}")
math(EXPR height "0x${height_hex}")
if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT colour_type STREQUAL "06"
   OR width LESS 32 OR width GREATER 100 OR height LESS 32 OR height GREATER 100)
  message(FATAL_ERROR "carousel.png is not a 32..100 pixel RGBA PNG (${width}x${height}, type ${colour_type})")
endif()

# The description: exactly one line.
file(READ ${unpacked}/carousel/carousel.des des)
if(NOT des STREQUAL "${DESCRIPTION}\n")
  message(FATAL_ERROR "carousel.des holds '${des}'")
endif()
message("${CAROUSEL_PACKAGE_ZIP}: carousel.gpe (ELF machine ${gpe_machine}), ${width}x${height} icon, description")
