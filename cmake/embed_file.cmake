cmake_policy(VERSION 3.25)
# Writes one file's bytes as a C++ array.
# Usage: cmake -DINPUT=... -DOUTPUT=... -DNAMESPACE=... -DSYMBOL=... -DHEADER=... -P embed_file.cmake
file(READ "${INPUT}" _hex HEX)
string(LENGTH "${_hex}" _hex_length)
math(EXPR _size "${_hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
file(WRITE "${OUTPUT}.new"
"// Generated at build time. Do not edit.
#include \"${HEADER}\"

namespace ${NAMESPACE} {

namespace {
const unsigned char bytes[${_size}] = {${_bytes}};
}  // namespace

std::span<const unsigned char> ${SYMBOL}() { return bytes; }

}  // namespace ${NAMESPACE}
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
