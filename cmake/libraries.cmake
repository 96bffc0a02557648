# The third-party libraries under the project's own names, and which build of each a target gets.
# Everything the project compiles links these names; only this file knows where they come from.
#
#                       Linux (Debian)    portable archive       Windows (mingw-w64)     browser (emscripten)
#   halcyra::gl         libGL (GLVND)     libGL                  opengl32                legacy GL emulation
#   halcyra::glfw       libglfw3          static (build-deps)    static (build-deps)     emscripten's GLFW 3
#   halcyra::openmpt    libopenmpt        static (build-deps)    static (build-deps)     static (build-deps)
#   halcyra::portaudio  Debian's static   static, ALSA only      static, WASAPI + WinMM  - (Web Audio)
#   halcyra::stb        libstb            Debian's header compiled in, for all three
#   halcyra::egl        libEGL, for halcyra-capture only
#
# PortAudio is static everywhere so that its diagnostic printing can be routed away through the hook
# only its static library exports (Debian's shared one keeps it hidden).
find_package(PkgConfig REQUIRED)

add_library(halcyra_gl INTERFACE)
add_library(halcyra::gl ALIAS halcyra_gl)
add_library(halcyra_glfw INTERFACE)
add_library(halcyra::glfw ALIAS halcyra_glfw)
if(EMSCRIPTEN)
  target_link_options(halcyra_gl INTERFACE -sLEGACY_GL_EMULATION=1)
  target_link_options(halcyra_glfw INTERFACE -sUSE_GLFW=3)
else()
  set(OpenGL_GL_PREFERENCE GLVND)
  find_package(OpenGL REQUIRED)
  target_link_libraries(halcyra_gl INTERFACE OpenGL::GL)
  find_package(glfw3 3.3 REQUIRED)
  target_link_libraries(halcyra_glfw INTERFACE glfw)
endif()

# stb_image is header-only. The desktop links Debian's compiled copy; where no libstb can be linked
# (Windows, the browser) or must not be needed (the portable archive), Debian's header is compiled in.
if(WIN32 OR EMSCRIPTEN OR HALCYRA_PORTABLE)
  add_library(halcyra_stb STATIC ${PROJECT_SOURCE_DIR}/show/assets/stb_image.c)
  target_include_directories(halcyra_stb SYSTEM PUBLIC /usr/include/stb)
else()
  pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
  add_library(halcyra_stb INTERFACE)
  target_link_libraries(halcyra_stb INTERFACE PkgConfig::STB)
endif()
add_library(halcyra::stb ALIAS halcyra_stb)

add_library(halcyra_openmpt INTERFACE)
add_library(halcyra::openmpt ALIAS halcyra_openmpt)
if(EMSCRIPTEN)
  set(HALCYRA_WEB_OPENMPT "" CACHE PATH "Install prefix of libopenmpt built for wasm")
  if(NOT EXISTS ${HALCYRA_WEB_OPENMPT}/lib/libopenmpt.a)
    message(FATAL_ERROR "HALCYRA_WEB_OPENMPT must name a wasm libopenmpt prefix (scripts/build-deps wasm prints one)")
  endif()
  target_link_libraries(halcyra_openmpt INTERFACE ${HALCYRA_WEB_OPENMPT}/lib/libopenmpt.a)
  target_include_directories(halcyra_openmpt INTERFACE ${HALCYRA_WEB_OPENMPT}/include)
  return()
endif()
# A static libopenmpt brings the system libraries it calls (its Libs.private).
if(WIN32 OR HALCYRA_PORTABLE)
  set(PKG_CONFIG_ARGN --static)
endif()
pkg_check_modules(OPENMPT REQUIRED IMPORTED_TARGET libopenmpt)
unset(PKG_CONFIG_ARGN)
target_link_libraries(halcyra_openmpt INTERFACE PkgConfig::OPENMPT)

find_package(Threads REQUIRED)
add_library(halcyra_portaudio INTERFACE)
add_library(halcyra::portaudio ALIAS halcyra_portaudio)
pkg_check_modules(PORTAUDIO REQUIRED portaudio-2.0)
# Debian ships the shared and the static library side by side; the archive is named outright.
find_library(PORTAUDIO_ARCHIVE NAMES libportaudio.a HINTS ${PORTAUDIO_LIBRARY_DIRS} NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(portaudio_system_libraries ${PORTAUDIO_STATIC_LIBRARIES})
list(REMOVE_ITEM portaudio_system_libraries portaudio)
target_include_directories(halcyra_portaudio INTERFACE ${PORTAUDIO_INCLUDE_DIRS})
target_link_libraries(halcyra_portaudio INTERFACE ${PORTAUDIO_ARCHIVE} ${portaudio_system_libraries} Threads::Threads)
if(NOT WIN32)
  # ALSA: the probe of a lost device, and its messages quietened.
  pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
  target_link_libraries(halcyra_portaudio INTERFACE PkgConfig::ALSA)
endif()
if(NOT WIN32 AND NOT HALCYRA_PORTABLE)
  # Debian's static library is built with JACK, which its pkg-config file leaves out; the player
  # quietens JACK's messages too. The portable archive's PortAudio has no JACK.
  pkg_check_modules(JACK REQUIRED IMPORTED_TARGET jack)
  target_link_libraries(halcyra_portaudio INTERFACE PkgConfig::JACK)
  target_compile_definitions(halcyra_portaudio INTERFACE HALCYRA_PLAYER_JACK)
endif()

if(NOT WIN32 AND NOT HALCYRA_PORTABLE)
  find_package(OpenGL REQUIRED COMPONENTS EGL)
  add_library(halcyra_egl INTERFACE)
  add_library(halcyra::egl ALIAS halcyra_egl)
  target_link_libraries(halcyra_egl INTERFACE OpenGL::EGL)
endif()
