# The browser build (emscripten): its own GLFW 3 and legacy GL emulation stand in for the desktop
# libraries under the same target names, and every file is compiled with the GL compatibility header
# that bridges what the emulation lacks, so the show's code builds unchanged.
add_library(OpenGL::GL INTERFACE IMPORTED GLOBAL)
target_compile_options(OpenGL::GL INTERFACE "SHELL:-include ${PROJECT_SOURCE_DIR}/display/web_gl_compat.h")
target_link_options(OpenGL::GL INTERFACE -sLEGACY_GL_EMULATION=1)
add_library(glfw INTERFACE IMPORTED GLOBAL)
target_link_options(glfw INTERFACE -sUSE_GLFW=3)

# stb_image is header-only; the desktop takes Debian's compiled copy, the browser build compiles it in.
add_library(PkgConfig::STB INTERFACE IMPORTED GLOBAL)
target_include_directories(PkgConfig::STB INTERFACE /usr/include/stb)
target_sources(PkgConfig::STB INTERFACE ${PROJECT_SOURCE_DIR}/assets/stb_image.c)

# libopenmpt built for wasm by scripts/build-deps, under the same name pkg-config gives the desktop's.
set(HALCYRA_WEB_OPENMPT "" CACHE PATH "Install prefix of libopenmpt built for wasm")
if(NOT EXISTS ${HALCYRA_WEB_OPENMPT}/lib/libopenmpt.a)
  message(FATAL_ERROR "HALCYRA_WEB_OPENMPT must name a wasm libopenmpt prefix (scripts/build-deps wasm prints one)")
endif()
add_library(PkgConfig::OPENMPT STATIC IMPORTED GLOBAL)
set_target_properties(PkgConfig::OPENMPT PROPERTIES
  IMPORTED_LOCATION ${HALCYRA_WEB_OPENMPT}/lib/libopenmpt.a
  INTERFACE_INCLUDE_DIRECTORIES ${HALCYRA_WEB_OPENMPT}/include)
