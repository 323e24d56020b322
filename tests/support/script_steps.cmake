# Steps shared by the cmake -P checks that build scratch consumers.

# zk_require_defined(<var>...): stops the script unless every variable was
# passed with -D.
function(zk_require_defined)
    get_filename_component(script ${CMAKE_SCRIPT_MODE_FILE} NAME)
    foreach(var IN LISTS ARGN)
        if(NOT DEFINED ${var})
            message(FATAL_ERROR "${script} needs -D${var}=...")
        endif()
    endforeach()
endfunction()

# run(<step> <command>...): runs the command and stops the script, showing
# the command and its output, unless it exits with 0; its standard output is
# left in run_output.
function(run step)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${step} failed (${status}):\n${ARGN}\n${out}${err}")
    endif()
    set(run_output "${out}" PARENT_SCOPE)
endfunction()
