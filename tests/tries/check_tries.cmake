# cmake -P script: configures the scratch project in PROJECT_DIR, lets the
# retry runner RUNNER give its tests three tries, and checks what it
# reports on standard output and in its summary file.  The work directory
# is left behind when a check fails, for a look inside.
include(${CMAKE_CURRENT_LIST_DIR}/../support/script_steps.cmake)
zk_require_defined(PYTHON RUNNER PROJECT_DIR WORK_DIR GENERATOR)

file(REMOVE_RECURSE ${WORK_DIR})
set(build ${WORK_DIR}/build)
run("configure" ${CMAKE_COMMAND} -S ${PROJECT_DIR} -B ${build} -G ${GENERATOR})
execute_process(COMMAND ${PYTHON} ${RUNNER} --build-dir ${build} --tries 3 --summary ${WORK_DIR}/summary
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status EQUAL 1)
    message(FATAL_ERROR "the runner ended with ${status}, not 1, with a test failing every try:\n${output}${errors}")
endif()
file(READ ${WORK_DIR}/summary summary)

# Each failed try with its reason, the end of its output beside it.
set(expected_tries
    "flaky_status failed try 1 of 3: exit status 3; the last lines of its output:\n    | first try of flaky_status\n"
    "flaky_signal failed try 1 of 3: ended by SEGFAULT; the last lines of its output:\n    | first try of flaky_signal\n"
    "always failed try 1 of 3: exit status 1; the last lines of its output:\n    | always wrong\n"
    "always failed try 3 of 3: exit status 1;")
# The outcome of each retried test, and no word of the one that passed.
set(expected_outcomes
    "flaky_status passed on try 2\n"
    "flaky_signal passed on try 2\n"
    "always failed all 3 tries\n")
foreach(text IN LISTS expected_tries)
    foreach(where output summary)
        string(FIND "${${where}}" "${text}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "the runner's ${where} lacks \"${text}\":\n${${where}}")
        endif()
    endforeach()
endforeach()
foreach(text IN LISTS expected_outcomes)
    string(FIND "${summary}" "${text}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the summary lacks \"${text}\":\n${summary}")
    endif()
endforeach()
string(FIND "${summary}" "steady" at)
string(FIND "${summary}" "failed try 2 of 3: exit status 3" again)
if(NOT at EQUAL -1 OR NOT again EQUAL -1)
    message(FATAL_ERROR "the summary names a test that did not fail again:\n${summary}")
endif()
# Tries after the first run only what failed.
file(STRINGS ${build}/state/steady runs)
list(LENGTH runs count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "the passing test ran ${count} times, not once")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
