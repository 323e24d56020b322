# The routines a C header declares, for the checks that hold the docs and
# the C++ face to the headers.
#
# A routine is a function declared or defined at the start of a line of a
# C header (.h), with a name starting ZK_ or Test: a prototype, or a static
# inline definition such as zk_sdl.h's.  The inline forms that a macro of
# the routine's own name expands to (ZK_Array_Insert_Inline for
# ZK_Array_Insert) are that routine, not routines of their own.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/markdown.cmake)

set(zk_routine_pattern "(ZK_[A-Za-z0-9_]+|Test[A-Z][A-Za-z0-9_]*)")

# Sets <out> to the routines <file> declares, in the order it declares them.
function(zk_header_routines file out)
    zk_md_read_lines(${file} lines)
    set(names "")
    set(macros "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^#define +${zk_routine_pattern}\\(")
            list(APPEND macros ${CMAKE_MATCH_1})
        elseif(line MATCHES "^typedef ")
            # A function pointer type, not a routine.
        elseif(line MATCHES "^[A-Za-z_][A-Za-z0-9_ *]*[ *]${zk_routine_pattern}\\(")
            list(APPEND names ${CMAKE_MATCH_1})
        endif()
    endforeach()
    set(routines "")
    foreach(name IN LISTS names)
        if(name MATCHES "^(.*)_Inline$" AND CMAKE_MATCH_1 IN_LIST macros)
            continue()
        endif()
        list(APPEND routines ${name})
    endforeach()
    set(${out} "${routines}" PARENT_SCOPE)
endfunction()

# Sets <out> to the routines of every C header (.h) among <headers>, a
# |-separated list of paths relative to <root>, each routine once.
function(zk_headers_routines root headers out)
    string(REPLACE "|" ";" headers "${headers}")
    set(declared "")
    foreach(header IN LISTS headers)
        if(header MATCHES "\\.h$")
            zk_header_routines(${root}/${header} names)
            list(APPEND declared ${names})
        endif()
    endforeach()
    list(REMOVE_DUPLICATES declared)
    set(${out} "${declared}" PARENT_SCOPE)
endfunction()
