# The errors table of docs/usage.md must have one row for every public
# routine, and no row for a routine that no header declares.
#
#   cmake -DROOT=<source tree> -DHEADERS=<headers, |-separated, relative to ROOT>
#         -DTABLE=<Markdown file> -P errors_table.cmake
#
# The routines are those of every installed C header (.h), as
# routines.cmake finds them.
#
# The table is the first one after the heading "### Every routine"; each of
# its rows names one routine alone, in backticks, in its first cell.
cmake_minimum_required(VERSION 3.16)
include(${CMAKE_CURRENT_LIST_DIR}/markdown.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/routines.cmake)

if(NOT ROOT OR NOT HEADERS OR NOT TABLE)
    message(FATAL_ERROR "usage: cmake -DROOT=<dir> -DHEADERS=<a.h|b.h> -DTABLE=<file.md> -P errors_table.cmake")
endif()
set(name_pattern "${zk_routine_pattern}")

# What the headers declare.
zk_headers_routines(${ROOT} "${HEADERS}" declared)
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
