# Compiles every installed header on its own, as a client would include it
# (#include <zelkit/NAME>), with one compiler under strict warnings made
# errors: as C11 with a C compiler, as C++17 with a C++ one (the .hpp
# headers with the C++ one only).  Every header
# is tried and every failure shown before the script fails.
#
#   cmake -DCOMPILER=<path> -DLANGUAGE=C|CXX -DINCLUDE_DIR=<dir holding zelkit/>
#         -DHEADERS=<names, |-separated> -DSYSTEM_DIRS=<dirs, |-separated>
#         -DSCRATCH=<dir> -P strict_headers.cmake
#
# SYSTEM_DIRS (SDL's headers, for a header that includes SDL) go in with
# -isystem: their warnings are not the library's.
if(NOT COMPILER OR COMPILER MATCHES "NOTFOUND$")
    message(FATAL_ERROR "no compiler to try the headers with (${COMPILER}): bash scripts/deps.sh test installs gcc and clang")
endif()
string(REPLACE "|" ";" headers "${HEADERS}")
string(REPLACE "|" ";" system_dirs "${SYSTEM_DIRS}")

execute_process(COMMAND ${COMPILER} --version OUTPUT_VARIABLE version ERROR_QUIET)
set(is_clang FALSE)
if(version MATCHES "clang")
    set(is_clang TRUE)
endif()

set(flags -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow -Wcast-qual -Werror -fsyntax-only)
if(LANGUAGE STREQUAL "C")
    set(extension c)
    list(APPEND flags -std=c11 -Wstrict-prototypes)
else()
    set(extension cpp)
    list(APPEND flags -std=c++17 -Wold-style-cast -Wzero-as-null-pointer-constant)
    # g++ answers -Wstrict-prototypes with "valid for C/ObjC but not for C++",
    # and clang has no -Wuseless-cast: each gets the flags it knows.
    if(is_clang)
        list(APPEND flags -Wstrict-prototypes)
    else()
        list(APPEND flags -Wuseless-cast)
    endif()
endif()

set(includes -I${INCLUDE_DIR})
foreach(dir IN LISTS system_dirs)
    list(APPEND includes -isystem ${dir})
endforeach()

# Compiles <source> with <flags>, and adds <label> to failed when it is not
# clean, showing why.
function(zk_try_clean label source)
    execute_process(COMMAND ${COMPILER} ${ARGN} ${includes} ${source}
        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(status EQUAL 0)
        message(STATUS "clean: ${label}")
    else()
        message("${label}:\n${out}")
        set(failed ${failed} "${label}" PARENT_SCOPE)
    endif()
endfunction()

file(MAKE_DIRECTORY ${SCRATCH})
set(failed "")
foreach(header IN LISTS headers)
    # A .hpp header is the C++ face alone: C does not include it.
    if(LANGUAGE STREQUAL "C" AND header MATCHES "\\.hpp$")
        continue()
    endif()
    get_filename_component(stem ${header} NAME_WE)
    set(source ${SCRATCH}/${stem}.${extension})
    # The declaration keeps a header of macros alone from leaving an empty
    # translation unit, which ISO C forbids.
    file(WRITE ${source} "#include <zelkit/${header}>\ntypedef int zk_strict_header_unit;\n")
    # A header of templates is clean only where they are instantiated: a
    # file beside this script named after it (zelkit.hpp: zelkit_use.cpp)
    # uses every one of them, under the same flags.
    if(LANGUAGE STREQUAL "CXX" AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/${stem}_use.cpp)
        file(APPEND ${source} "#include \"${CMAKE_CURRENT_LIST_DIR}/${stem}_use.cpp\"\n")
    endif()
    zk_try_clean(${header} ${source} ${flags})
    # What a header offers C++20 code alone (zelkit.hpp's iterators under
    # the std::ranges concepts) is tried in a file of its own, named after
    # the header as above, compiled as C++20 under the same flags.
    if(LANGUAGE STREQUAL "CXX" AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/${stem}_use20.cpp)
        set(source20 ${SCRATCH}/${stem}_20.cpp)
        file(WRITE ${source20} "#include <zelkit/${header}>\n#include \"${CMAKE_CURRENT_LIST_DIR}/${stem}_use20.cpp\"\n")
        string(REPLACE "-std=c++17" "-std=c++20" flags20 "${flags}")
        zk_try_clean("${header} as C++20" ${source20} ${flags20})
    endif()
endforeach()

if(failed)
    message(FATAL_ERROR "not clean under ${COMPILER} (${LANGUAGE}): ${failed}")
endif()
