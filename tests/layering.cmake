# Dependencies run one way: app/ uses everything below it, and nothing below it includes an
# app/ header (nor one of the card check, which sits above the launcher's modules).
file(GLOB_RECURSE sources
  "${SOURCE_DIR}/src/assets/*" "${SOURCE_DIR}/src/catalogue/*" "${SOURCE_DIR}/src/controls/*"
  "${SOURCE_DIR}/src/platform/*" "${SOURCE_DIR}/src/session/*" "${SOURCE_DIR}/src/view/*")
set(failed 0)
foreach(source ${sources})
  file(STRINGS ${source} upward REGEX "^#include \"(app|check)/")
  if(upward)
    message("${source} reaches up: ${upward}")
    set(failed 1)
  endif()
endforeach()
list(LENGTH sources count)
if(failed)
  message(FATAL_ERROR "a module below app/ includes a header above it")
endif()
message("${count} files below app/ include nothing above them")
