# Writes OUTPUT, a source file holding the bytes of INPUT as the EmbeddedBlock SYMBOL.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Break the list into lines of 16 bytes to keep the file readable for compilers and people.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}"
"// Generated from ${INPUT}; do not edit.
#include \"assets/embedded.h\"

static const unsigned char bytes[${byte_count}] = {
${bytes}
};

const EmbeddedBlock ${SYMBOL} = { bytes, ${byte_count} };
")
