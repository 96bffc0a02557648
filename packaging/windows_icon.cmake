# The Windows icon, halcyra.ico, drawn by the same program and resizer as the Debian package's icons.
# That program runs during the build, so it is compiled for the build machine by the build machine's
# own compiler against Debian's libstb; the cross toolchain only embeds the finished icon.
# Sets HALCYRA_ICON, the file platform/desktop/halcyra.rc.in names.
include(${CMAKE_CURRENT_LIST_DIR}/icons.cmake)

find_program(HALCYRA_HOST_CXX NAMES c++ g++ clang++ DOC "The build machine's C++ compiler, for the icon program")
if(NOT HALCYRA_HOST_CXX)
  message(FATAL_ERROR "No C++ compiler for the build machine (apt-get install g++): the icon program runs while building")
endif()
# The build machine's stb, whatever pkg-config search path the cross-build sets for its own libraries.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=PKG_CONFIG_LIBDIR --unset=PKG_CONFIG_PATH --unset=PKG_CONFIG_SYSROOT_DIR
    ${PKG_CONFIG_EXECUTABLE} --cflags --libs stb
  OUTPUT_VARIABLE host_stb OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE host_stb_failed)
if(host_stb_failed)
  message(FATAL_ERROR "No stb on the build machine (apt-get install libstb-dev): the icon program needs it")
endif()
separate_arguments(host_stb UNIX_COMMAND "${host_stb}")
set(host_warnings -Wall -Wextra)
if(HALCYRA_WERROR)
  list(APPEND host_warnings -Werror)
endif()

set(host_icon_tool ${CMAKE_CURRENT_BINARY_DIR}/host/halcyra-make-icons)
add_custom_command(OUTPUT ${host_icon_tool}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/host
  COMMAND ${HALCYRA_HOST_CXX} -std=c++20 -O2 ${host_warnings} ${CMAKE_CURRENT_LIST_DIR}/make_icons.cpp
    -o ${host_icon_tool} ${host_stb}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_icons.cpp
  COMMENT "Building the icon program for the build machine")

set(HALCYRA_ICON ${CMAKE_CURRENT_BINARY_DIR}/halcyra.ico)
add_custom_command(OUTPUT ${HALCYRA_ICON}
  COMMAND ${host_icon_tool} --ico ${HALCYRA_ICON_BADGE} ${HALCYRA_ICON} ${HALCYRA_ICO_SIZES}
  DEPENDS ${host_icon_tool} ${HALCYRA_ICON_BADGE}
  COMMENT "Drawing the Windows icon from the title badge")
