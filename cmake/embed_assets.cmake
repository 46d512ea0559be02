cmake_policy(VERSION 3.25)
# Turns the files of public/ into a C++ table of built-in assets.
# Usage: cmake -DSOURCE_DIR=... -DOUTPUT=... -DSERVICE_BASE_URL=... -P embed_assets.cmake
# Every "@SERVICE_BASE_URL@" in a text asset becomes the build's service base URL.
file(GLOB_RECURSE _files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
list(SORT _files)

set(_arrays "")
set(_entries "")
set(_index 0)
foreach(_file IN LISTS _files)
    get_filename_component(_ext "${_file}" LAST_EXT)
    if(_ext STREQUAL ".html")
        set(_mime "text/html")
    elseif(_ext STREQUAL ".js")
        set(_mime "text/javascript")
    elseif(_ext STREQUAL ".css")
        set(_mime "text/css")
    elseif(_ext STREQUAL ".svg")
        set(_mime "image/svg+xml")
    elseif(_ext STREQUAL ".png")
        set(_mime "image/png")
    else()
        set(_mime "application/octet-stream")
    endif()
    if(_mime MATCHES "^text/|svg")
        file(READ "${SOURCE_DIR}/${_file}" _text)
        string(REPLACE "@SERVICE_BASE_URL@" "${SERVICE_BASE_URL}" _text "${_text}")
        file(WRITE "${OUTPUT}.tmp" "${_text}")
        file(READ "${OUTPUT}.tmp" _hex HEX)
        file(REMOVE "${OUTPUT}.tmp")
    else()
        file(READ "${SOURCE_DIR}/${_file}" _hex HEX)
    endif()
    string(LENGTH "${_hex}" _hex_length)
    math(EXPR _size "${_hex_length} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
    string(APPEND _arrays "const unsigned char asset_${_index}[${_size}] = {${_bytes}};\n")
    string(APPEND _entries "    {\"/${_file}\", \"${_mime}\", {asset_${_index}, ${_size}}},\n")
    math(EXPR _index "${_index} + 1")
endforeach()

file(WRITE "${OUTPUT}.new"
"// Generated from public/ at build time. Do not edit.
#include \"shell/assets/asset_table.h\"

namespace shell::assets {

namespace {

${_arrays}
const Asset table[] = {
${_entries}};

}  // namespace

std::span<const Asset> builtin_assets() { return table; }

}  // namespace shell::assets
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
