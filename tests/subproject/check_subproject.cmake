# cmake -P script: configure, build and run the consumer in consumer/, which
# takes zelkit's source as a subproject (VIA: subdirectory or fetchcontent),
# with GoogleTest made unfindable, so a stray find_package(GTest) fails the
# configure, and with the SDL of the calling build (SDL_VERSION, its package
# in SDL_PACKAGE_DIR).  Then checks that zelkit built nothing but its
# library (no zelkit-test) and added no install rules.  FetchContent clones
# the repository at SOURCE_DIR at its current commit: what is committed, not
# what is only in the working tree.  The work directory is left behind when
# a step fails, for a look inside.  For a cross build, TOOLCHAIN_FILE makes
# the consumer for the same target, EMULATOR runs it and EXE_SUFFIX names it.
include(${CMAKE_CURRENT_LIST_DIR}/../support/script_steps.cmake)
zk_require_defined(VIA SOURCE_DIR CONSUMER_DIR WORK_DIR GENERATOR C_COMPILER CXX_COMPILER SDL_VERSION SDL_PACKAGE_DIR)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

if(VIA STREQUAL "subdirectory")
    set(via_args -DZELKIT_SOURCE=${SOURCE_DIR})
else()
    find_program(git NAMES git REQUIRED)
    run("git rev-parse" ${git} -C ${SOURCE_DIR} rev-parse HEAD)
    string(STRIP "${run_output}" commit)
    set(via_args -DZELKIT_GIT=${SOURCE_DIR} -DZELKIT_TAG=${commit}
        -DFETCHCONTENT_BASE_DIR=${WORK_DIR}/deps)
endif()

set(build ${WORK_DIR}/build)
if(TOOLCHAIN_FILE)
    list(APPEND via_args -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE})
endif()
run("configure" ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${build} -G ${GENERATOR}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
    -DZELKIT_SDL_VERSION=${SDL_VERSION} -DSDL${SDL_VERSION}_DIR=${SDL_PACKAGE_DIR}
    -DZELKIT_VIA=${VIA} ${via_args})
run("build" ${CMAKE_COMMAND} --build ${build})
run("run consumer" ${EMULATOR} ${build}/consumer${EXE_SUFFIX})
message(STATUS "consumer (${VIA}): ${run_output}")
if(NOT run_output MATCHES "SDL ${SDL_VERSION}\n$")
    message(FATAL_ERROR "the consumer was built against another SDL than ${SDL_VERSION}")
endif()

file(GLOB_RECURSE programs LIST_DIRECTORIES false ${build}/*/zelkit-test${EXE_SUFFIX})
if(programs)
    message(FATAL_ERROR "a plain build of the consumer built zelkit's test program: ${programs}")
endif()
run("install" ${CMAKE_COMMAND} --install ${build} --prefix ${WORK_DIR}/prefix)
file(GLOB_RECURSE installed ${WORK_DIR}/prefix/*)
if(installed)
    message(FATAL_ERROR "zelkit as a subproject installed files of its own: ${installed}")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
