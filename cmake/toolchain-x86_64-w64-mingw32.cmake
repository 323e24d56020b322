# 64-bit Windows (x86_64-w64-mingw32): LLP64, long is 32 bits.
set(ZELKIT_MINGW_TARGET x86_64-w64-mingw32)
set(ZELKIT_MINGW_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
