# Windows builds made on another system run their programs under wine.
# Unless the configuration names an emulator of its own, every program and
# test goes through <build>/wine-run, which finds the DLLs the programs load
# (the compiler's C++ runtime and threads, SDL's DLL) on WINEPATH: the test
# programs keep libstdc++ a DLL, because their link-time malloc wrappers
# would otherwise catch the C++ runtime's own allocations too.
if(NOT CMAKE_CROSSCOMPILING OR CMAKE_CROSSCOMPILING_EMULATOR)
    return()
endif()

find_program(ZELKIT_WINE NAMES wine REQUIRED)
set(ZELKIT_WINEPREFIX ${CMAKE_BINARY_DIR}/wine CACHE PATH
    "The wine prefix the programs run in when WINEPREFIX is not set")

set(zelkit_dll_dirs)
foreach(dll libstdc++-6.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
        OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(IS_ABSOLUTE "${path}" AND EXISTS "${path}")
        get_filename_component(dir "${path}" DIRECTORY)
        get_filename_component(dir "${dir}" REALPATH)
        list(APPEND zelkit_dll_dirs "${dir}")
    endif()
endforeach()
# SDL 3's SDL3::SDL3 stands for SDL3::SDL3-shared, the target with the DLL.
set(zelkit_sdl_dll_target ${ZELKIT_SDL_TARGET})
if(TARGET SDL3::SDL3-shared)
    set(zelkit_sdl_dll_target SDL3::SDL3-shared)
endif()
get_target_property(zelkit_sdl_dll ${zelkit_sdl_dll_target} LOCATION)
get_filename_component(dir "${zelkit_sdl_dll}" DIRECTORY)
list(APPEND zelkit_dll_dirs "${dir}")
list(REMOVE_DUPLICATES zelkit_dll_dirs)

set(ZELKIT_WINEPATH)
foreach(dir IN LISTS zelkit_dll_dirs)
    string(REPLACE "/" "\\" dir "Z:${dir}")
    string(APPEND ZELKIT_WINEPATH "${dir};")
endforeach()
string(REGEX REPLACE ";$" "" ZELKIT_WINEPATH "${ZELKIT_WINEPATH}")

# Written aside, then copied into place executable (file(COPY) sets modes).
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/CMakeFiles/wine-run @ONLY)
file(COPY ${CMAKE_BINARY_DIR}/CMakeFiles/wine-run DESTINATION ${CMAKE_BINARY_DIR}
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
