# The errors table of docs/usage.md must have one row for every public
# routine, and no row for a routine that no header declares.
#
#   cmake -DROOT=<source tree> -DHEADERS=<headers, |-separated, relative to ROOT>
#         -DTABLE=<Markdown file> -P errors_table.cmake
#
# A routine is a function declared or defined at the start of a line of an
# installed C header (.h), with a name starting ZK_ or Test: a prototype,
# or a static inline definition such as zk_sdl.h's.  The inline forms that
# a macro of the routine's own name expands to (ZK_Array_Insert_Inline for
# ZK_Array_Insert) are that routine, not routines of their own.
#
# The table is the first one after the heading "### Every routine"; each of
# its rows names one routine alone, in backticks, in its first cell.
cmake_minimum_required(VERSION 3.16)
include(${CMAKE_CURRENT_LIST_DIR}/markdown.cmake)

if(NOT ROOT OR NOT HEADERS OR NOT TABLE)
    message(FATAL_ERROR "usage: cmake -DROOT=<dir> -DHEADERS=<a.h|b.h> -DTABLE=<file.md> -P errors_table.cmake")
endif()
set(name_pattern "(ZK_[A-Za-z0-9_]+|Test[A-Z][A-Za-z0-9_]*)")

# What the headers declare.
string(REPLACE "|" ";" headers "${HEADERS}")
set(declared "")
foreach(header IN LISTS headers)
    if(NOT header MATCHES "\\.h$")
        continue()
    endif()
    zk_md_read_lines(${ROOT}/${header} lines)
    set(names "")
    set(macros "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^#define +${name_pattern}\\(")
            list(APPEND macros ${CMAKE_MATCH_1})
        elseif(line MATCHES "^typedef ")
            # A function pointer type, not a routine.
        elseif(line MATCHES "^[A-Za-z_][A-Za-z0-9_ *]*[ *]${name_pattern}\\(")
            list(APPEND names ${CMAKE_MATCH_1})
        endif()
    endforeach()
    foreach(name IN LISTS names)
        if(name MATCHES "^(.*)_Inline$" AND CMAKE_MATCH_1 IN_LIST macros)
            continue()
        endif()
        list(APPEND declared ${name})
    endforeach()
endforeach()
list(REMOVE_DUPLICATES declared)
if(NOT declared)
    message(FATAL_ERROR "no routine found in ${HEADERS}: the declarations' form has changed")
endif()

# What the table names.
zk_md_read_lines(${TABLE} lines)
set(rows "")
set(problems "")
set(state before)
set(number 0)
foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(state STREQUAL "before")
        if(line MATCHES "^### Every routine *$")
            set(state heading)
        endif()
    elseif(state STREQUAL "heading")
        if(line MATCHES "^\\|")
            set(state head_row)
        elseif(line MATCHES "^#")
            break()
        endif()
    elseif(state STREQUAL "head_row")
        # The separator under the column names.
        set(state rows)
    elseif(line MATCHES "^\\|")
        if(line MATCHES "^\\| *`${name_pattern}` *\\|")
            set(name ${CMAKE_MATCH_1})
            if(name IN_LIST rows)
                list(APPEND problems "line ${number}: a second row for ${name}")
            endif()
            list(APPEND rows ${name})
        else()
            zk_md_restore("${line}" text)
            list(APPEND problems "line ${number}: the first cell is not one routine's name in backticks: ${text}")
        endif()
    else()
        break()
    endif()
endforeach()
if(NOT rows)
    message(FATAL_ERROR "${TABLE}: no table found under the heading \"### Every routine\"")
endif()

foreach(name IN LISTS declared)
    if(NOT name IN_LIST rows)
        list(APPEND problems "${name} is declared in a header but has no row")
    endif()
endforeach()
foreach(name IN LISTS rows)
    if(NOT name IN_LIST declared)
        list(APPEND problems "${name} has a row but no installed header declares it")
    endif()
endforeach()

if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "${TABLE}, the errors table:\n  ${text}")
endif()
list(LENGTH declared count)
message(STATUS "the errors table has a row for each of the ${count} routines of the installed headers")
