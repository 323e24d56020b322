# cmake -P script: runs PROGRAM --max 0 and passes when it ends with status
# 1 and its error output is exactly EXPECTED, one line.
execute_process(COMMAND ${PROGRAM} --frames 1 --max 0
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 1)
    message(FATAL_ERROR "status ${status}, wanted 1\n${out}${err}")
endif()
if(NOT err STREQUAL "${EXPECTED}\n")
    message(FATAL_ERROR "error output:\n${err}\nwanted:\n${EXPECTED}")
endif()
