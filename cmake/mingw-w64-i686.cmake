# Cross-compiling for 32-bit Windows: the build the release ships, which runs on every Windows PC.
# The compiler's defaults (i686, x87 floating point) are kept, so no newer processor is required.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(mingw_triplet i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
