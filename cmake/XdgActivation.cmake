# The client side of the xdg-activation-v1 protocol, generated with wayland-scanner from
# Debian's wayland-protocols, as the static library `xdg_activation_protocol` (with
# libwayland-client). Not on macOS.
include_guard(GLOBAL)
enable_language(C)
find_package(PkgConfig REQUIRED)
pkg_check_modules(WaylandClient REQUIRED IMPORTED_TARGET wayland-client)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
pkg_get_variable(WAYLAND_SCANNER wayland-scanner wayland_scanner)
if(NOT WAYLAND_PROTOCOLS_DIR OR NOT WAYLAND_SCANNER)
    message(FATAL_ERROR "wayland-protocols and wayland-scanner are needed (libwayland-dev, "
                        "wayland-protocols)")
endif()

set(_xml "${WAYLAND_PROTOCOLS_DIR}/staging/xdg-activation/xdg-activation-v1.xml")
set(_out "${CMAKE_BINARY_DIR}/wayland")
add_custom_command(
    OUTPUT "${_out}/xdg-activation-v1-client-protocol.h" "${_out}/xdg-activation-v1-protocol.c"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${_out}"
    COMMAND "${WAYLAND_SCANNER}" client-header "${_xml}"
            "${_out}/xdg-activation-v1-client-protocol.h"
    COMMAND "${WAYLAND_SCANNER}" private-code "${_xml}" "${_out}/xdg-activation-v1-protocol.c"
    DEPENDS "${_xml}"
    VERBATIM)
add_library(xdg_activation_protocol STATIC
            "${_out}/xdg-activation-v1-client-protocol.h" "${_out}/xdg-activation-v1-protocol.c")
target_include_directories(xdg_activation_protocol PUBLIC "${_out}")
target_link_libraries(xdg_activation_protocol PUBLIC PkgConfig::WaylandClient)
set_target_properties(xdg_activation_protocol PROPERTIES POSITION_INDEPENDENT_CODE ON)
