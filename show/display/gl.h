// The OpenGL the show is written in: 1.x, fixed function, immediate mode. Every file of the project
// includes this header, never the system's directly. On the desktop it is the system's <GL/gl.h>; in
// the browser build it is the bridge onto emscripten's legacy GL emulation (gl_browser.h), where a
// call the bridge does not carry over faithfully does not compile.
#pragma once
#ifdef __EMSCRIPTEN__
#include "display/gl_browser.h"
#else
#include <GL/gl.h>
#endif
