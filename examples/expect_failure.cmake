# cmake -P script: runs PROGRAM --frames 1 with ARGS (arguments separated by
# blanks; --max 0 when not given) through EMULATOR, if one is given, and
# passes when it ends with status 1 and its error output is exactly
# EXPECTED, one line.  (execute_process reads a CR LF line end, as Windows
# programs write one, as LF.)
if(NOT DEFINED ARGS)
    set(ARGS "--max 0")
endif()
separate_arguments(ARGS)
execute_process(COMMAND ${EMULATOR} ${PROGRAM} --frames 1 ${ARGS}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 1)
    message(FATAL_ERROR "status ${status}, wanted 1\n${out}${err}")
endif()
if(NOT err STREQUAL "${EXPECTED}\n")
    message(FATAL_ERROR "error output:\n${err}\nwanted:\n${EXPECTED}")
endif()
