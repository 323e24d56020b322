# The part the two Windows toolchain files share: Debian's mingw-w64 cross
# compilers for ZELKIT_MINGW_TARGET, in their -posix thread model (the win32
# one has no std::mutex, which GoogleTest needs).  Libraries, headers and
# packages are looked up under the target's own tree and under every
# CMAKE_PREFIX_PATH entry (where the Windows builds of SDL2 and GoogleTest
# live), never among the build machine's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${ZELKIT_MINGW_PROCESSOR})

set(CMAKE_C_COMPILER ${ZELKIT_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZELKIT_MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZELKIT_MINGW_TARGET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZELKIT_MINGW_TARGET} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
