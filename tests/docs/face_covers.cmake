# The C++ face leaves no routine of a record it wraps out: each has a
# method in zelkit.hpp, or a line there saying why it has none.
#
#   cmake -DROOT=<source tree> -DHEADERS=<headers, |-separated, relative to ROOT>
#         -DFACE=<the C++ header> -P face_covers.cmake
#
# A wrapped record is one the face owns, as detail::Owner<ZK_Name, ...>.
# Its routines are those of every installed C header (routines.cmake) whose
# names start with ZK_Name_, wherever they are declared (the dirty list's
# SDL glue in zk_sdl.h is the list's too).  A routine is covered when the
# face's code, its comments left out, names it, or when a comment line of
# the face reads
#
#   No method: ZK_Name_Routine: <why, in a few words>
#
# An excuse for a routine the face names anyway, or for one no header
# declares, is an error too: it would outlive the reason it gives.
cmake_minimum_required(VERSION 3.16)
include(${CMAKE_CURRENT_LIST_DIR}/routines.cmake)

if(NOT ROOT OR NOT HEADERS OR NOT FACE)
    message(FATAL_ERROR "usage: cmake -DROOT=<dir> -DHEADERS=<a.h|b.h> -DFACE=<file.hpp> -P face_covers.cmake")
endif()

# The face's code without its comments, and its excuses.
file(READ ${FACE} text)
string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" " " code "${text}")
string(REGEX REPLACE "//[^\n]*" " " code "${code}")
zk_md_read_lines(${FACE} lines)
set(excused "")
set(problems "")
foreach(line IN LISTS lines)
    if(line MATCHES "^ *(//|/?\\*) *No method: *([A-Za-z0-9_]+):(.*)$")
        set(name ${CMAKE_MATCH_2})
        set(reason "${CMAKE_MATCH_3}")
        if(NOT reason MATCHES "[A-Za-z]")
            list(APPEND problems "the excuse for ${name} gives no reason")
        endif()
        list(APPEND excused ${name})
    endif()
endforeach()

string(REGEX MATCHALL "Owner<ZK_[A-Za-z0-9]+," owners "${code}")
set(records "")
foreach(owner IN LISTS owners)
    string(REGEX REPLACE "^Owner<(ZK_[A-Za-z0-9]+),$" "\\1" record "${owner}")
    list(APPEND records ${record})
endforeach()
list(REMOVE_DUPLICATES records)
if(NOT records)
    message(FATAL_ERROR "${FACE} wraps no record (no detail::Owner<ZK_..., ...>): the face's form has changed")
endif()

zk_headers_routines(${ROOT} "${HEADERS}" declared)

set(count 0)
foreach(name IN LISTS declared)
    set(wrapped FALSE)
    foreach(record IN LISTS records)
        string(LENGTH "${record}_" prefix_length)
        string(SUBSTRING "${name}" 0 ${prefix_length} prefix)
        if(prefix STREQUAL "${record}_")
            set(wrapped TRUE)
        endif()
    endforeach()
    if(NOT wrapped)
        continue()
    endif()
    math(EXPR count "${count} + 1")
    set(used FALSE)
    if(code MATCHES "[^A-Za-z0-9_]${name}[^A-Za-z0-9_]")
        set(used TRUE)
    endif()
    if(name IN_LIST excused)
        if(used)
            list(APPEND problems "${name} is excused but the face calls it")
        endif()
    elseif(NOT used)
        list(APPEND problems "${name} has no method and no line \"No method: ${name}: <why>\"")
    endif()
endforeach()
foreach(name IN LISTS excused)
    if(NOT name IN_LIST declared)
        list(APPEND problems "${name} is excused but no installed header declares it")
    endif()
endforeach()

list(JOIN records ", " records_text)
if(problems)
    list(JOIN problems "\n  " problems_text)
    message(FATAL_ERROR "${FACE}, the C++ face of ${records_text}:\n  ${problems_text}")
endif()
message(STATUS "the C++ face covers or excuses each of the ${count} routines of ${records_text}")
