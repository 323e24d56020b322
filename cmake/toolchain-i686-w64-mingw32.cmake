# 32-bit Windows (i686-w64-mingw32), the test program's own target.
set(ZELKIT_MINGW_TARGET i686-w64-mingw32)
set(ZELKIT_MINGW_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
