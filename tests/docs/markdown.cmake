# Reading Markdown files line by line in CMake.  A line may hold ';', '['
# and ']', which a CMake list would take as separators or brackets, so each
# is swapped for a placeholder while the text is a list; zk_md_restore gives
# a line back its characters.

# Sets <out> to the lines of <file>, with ';', '[' and ']' replaced.
function(zk_md_read_lines file out)
    file(READ ${file} text)
    string(REPLACE ";" "<zk-semicolon>" text "${text}")
    string(REPLACE "[" "<zk-open>" text "${text}")
    string(REPLACE "]" "<zk-close>" text "${text}")
    string(REPLACE "\n" ";" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Sets <out> to <line> with its placeholders turned back into characters.
function(zk_md_restore line out)
    string(REPLACE "<zk-semicolon>" ";" line "${line}")
    string(REPLACE "<zk-open>" "[" line "${line}")
    string(REPLACE "<zk-close>" "]" line "${line}")
    set(${out} "${line}" PARENT_SCOPE)
endfunction()

# Sets <out> to the lines of <file> as zk_md_read_lines does, with every
# line of fenced code, fences included, replaced by "<zk-code>": what is
# left is prose, and the line numbers stay those of the file.
function(zk_md_prose_lines file out)
    zk_md_read_lines(${file} lines)
    set(prose "")
    set(in_code FALSE)
    foreach(line IN LISTS lines)
        if(line MATCHES "^ *```")
            if(in_code)
                set(in_code FALSE)
            else()
                set(in_code TRUE)
            endif()
            set(line "<zk-code>")
        elseif(in_code)
            set(line "<zk-code>")
        endif()
        list(APPEND prose "${line}")
    endforeach()
    set(${out} "${prose}" PARENT_SCOPE)
endfunction()

# Sets <out> to the anchors GitHub gives the headings of <file>, outside
# fenced code: the heading's text in lower case, without the characters
# that are not letters, digits, blanks, '-' or '_', blanks turned to '-',
# and "-1", "-2"... after a repeated one.
function(zk_md_anchors file out)
    zk_md_prose_lines(${file} lines)
    set(anchors "")
    foreach(line IN LISTS lines)
        if(NOT line MATCHES "^#+ +(.*)$")
            continue()
        endif()
        zk_md_restore("${CMAKE_MATCH_1}" heading)
        string(STRIP "${heading}" heading)
        string(TOLOWER "${heading}" slug)
        string(REGEX REPLACE "[^a-z0-9 _-]" "" slug "${slug}")
        string(REPLACE " " "-" slug "${slug}")
        set(candidate ${slug})
        set(n 0)
        while(candidate IN_LIST anchors)
            math(EXPR n "${n} + 1")
            set(candidate ${slug}-${n})
        endwhile()
        list(APPEND anchors ${candidate})
    endforeach()
    set(${out} "${anchors}" PARENT_SCOPE)
endfunction()
