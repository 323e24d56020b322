# What every test of the build has: a timeout, and the labels the scripts
# pick tests by (ctest -L / -LE).
#
# The labels:
#   sdl          the code meets SDL: the glue's suite, the program and its
#                report, the examples (all tests under examples/)
#   consumer     builds a program of its own against zelkit: an install, a
#                subproject, a prefix, the README's quick start
#   subproject   the add_subdirectory and FetchContent consumers
#   headers      compiles the public headers alone under strict flags
#   compile-fail builds a file that must not compile
#   docs         reads the documentation against the tree
# The target zelkit_sdl_checks builds what the tests labelled sdl run, with
# the public headers as C11, so a build that runs only those builds only
# that.
#
# The timeouts: a GoogleTest case ZELKIT_CASE_TIMEOUT seconds; any other
# test (a whole program, a scripted check, a suite run as one program on
# Windows) ZELKIT_TEST_TIMEOUT, unless it sets its own.  A directory that
# adds tests calls zelkit_test_timeouts() first: its tests without a
# TIMEOUT get the default once the directory is read.
set(ZELKIT_CASE_TIMEOUT 120 CACHE STRING "Seconds a GoogleTest case may run")
set(ZELKIT_TEST_TIMEOUT 300 CACHE STRING "Seconds any other test may run, unless it sets its own")

function(zelkit_default_timeouts)
    get_property(tests DIRECTORY PROPERTY TESTS)
    foreach(test IN LISTS tests)
        get_test_property(${test} TIMEOUT timeout)
        if(NOT timeout)
            set_tests_properties(${test} PROPERTIES TIMEOUT ${ZELKIT_TEST_TIMEOUT})
        endif()
    endforeach()
endfunction()

macro(zelkit_test_timeouts)
    cmake_language(DEFER CALL zelkit_default_timeouts)
endmacro()

# zelkit_add_suite(TARGET [LABELS LABEL...]): the GoogleTest program TARGET's
# cases as tests, listed when ctest runs, each with the case timeout and the
# labels.  (On Windows the whole program is one test: see tests/.)
function(zelkit_add_suite target)
    cmake_parse_arguments(PARSE_ARGV 1 suite "" "" "LABELS")
    set(properties TIMEOUT ${ZELKIT_CASE_TIMEOUT})
    if(suite_LABELS)
        list(APPEND properties LABELS "${suite_LABELS}")
    endif()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST PROPERTIES ${properties})
endfunction()
