# cmake -P script: install the built library into WORK_DIR/prefix, then
# build and run two consumers against that prefix alone:
#   - c_consumer, C11, through find_package(zelkit CONFIG) and zelkit::zelkit;
#   - cxx_consumer, C++17, compiled by hand with pkg-config's flags.
# Both must find the SDL the library was built with (SDL_VERSION, 2 or 3),
# the one recorded in the package and the .pc file, and see the form of the
# messages (MESSAGES) recorded there and in zk_config.h.
# The work directory is left behind when a step fails, for a look inside.
# For a cross build, TOOLCHAIN_FILE and PKG_CONFIG_LIBDIR (where the
# target's .pc files are) make the consumers for the same target, EMULATOR
# runs them and EXE_SUFFIX names them.
include(${CMAKE_CURRENT_LIST_DIR}/../support/script_steps.cmake)
zk_require_defined(BUILD_DIR WORK_DIR SOURCE_DIR GENERATOR C_COMPILER CXX_COMPILER PKG_CONFIG LIBDIR SDL_VERSION SDL_PACKAGE_DIR
    MESSAGES)

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

set(config_args)
if(CONFIG)
    set(config_args --config ${CONFIG})
endif()
run("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} ${config_args})

foreach(path
        include/zelkit/zk_core.h include/zelkit/zk_array.h include/zelkit/zk_string.h
        include/zelkit/zk_pool.h include/zelkit/zk_rect.h include/zelkit/zk_dirty_rect.h
        include/zelkit/zk_dirty_grid.h
        include/zelkit/zk_sdl.h include/zelkit/zk_config.h include/zelkit/zelkit.hpp
        ${LIBDIR}/libzelkit.a
        ${LIBDIR}/cmake/zelkit/zelkitConfig.cmake
        ${LIBDIR}/cmake/zelkit/zelkitConfigVersion.cmake
        ${LIBDIR}/pkgconfig/zelkit.pc)
    if(NOT EXISTS ${prefix}/${path})
        message(FATAL_ERROR "the install lacks ${path}")
    endif()
endforeach()
# Nothing of the test program belongs to the install.
file(GLOB_RECURSE stray ${prefix}/*zk_test* ${prefix}/*harness* ${prefix}/*zelkit-test*)
if(stray)
    message(FATAL_ERROR "the install holds build-only files: ${stray}")
endif()

# C11 through the CMake package.  Only the scratch prefix is searched, and
# the user package registry is off, so nothing of the build tree can stand in.
set(cross_args)
if(TOOLCHAIN_FILE)
    set(cross_args -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE})
endif()
run("configure c_consumer" ${CMAKE_COMMAND}
    -S ${SOURCE_DIR}/c_consumer -B ${WORK_DIR}/c_consumer -G ${GENERATOR}
    -DCMAKE_C_COMPILER=${C_COMPILER} ${cross_args}
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_PREFIX_PATH=${prefix}
    -DSDL${SDL_VERSION}_DIR=${SDL_PACKAGE_DIR}
    -DEXPECTED_SDL_VERSION=${SDL_VERSION}
    -DEXPECTED_MESSAGES=${MESSAGES}
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
run("build c_consumer" ${CMAKE_COMMAND} --build ${WORK_DIR}/c_consumer)
run("run c_consumer" ${EMULATOR} ${WORK_DIR}/c_consumer/c_consumer${EXE_SUFFIX})
message(STATUS "c_consumer: ${run_output}")

# C++ through pkg-config, as a Makefile or a shell line would use it.  The
# install comes first; what the path already held (an SDL outside the
# system's directories, say) stays behind it.
if("$ENV{PKG_CONFIG_PATH}" STREQUAL "")
    set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
else()
    set(ENV{PKG_CONFIG_PATH} "${prefix}/${LIBDIR}/pkgconfig:$ENV{PKG_CONFIG_PATH}")
endif()
if(PKG_CONFIG_LIBDIR)
    set(ENV{PKG_CONFIG_LIBDIR} ${PKG_CONFIG_LIBDIR})
endif()
run("pkg-config sdl_major_version" ${PKG_CONFIG} --variable=sdl_major_version zelkit)
string(STRIP "${run_output}" pc_sdl_version)
run("pkg-config --print-requires" ${PKG_CONFIG} --print-requires zelkit)
string(STRIP "${run_output}" pc_requires)
if(NOT pc_sdl_version STREQUAL SDL_VERSION OR NOT pc_requires MATCHES "^sdl${SDL_VERSION}( |$)")
    message(FATAL_ERROR "zelkit.pc records SDL ${pc_sdl_version} and requires '${pc_requires}', "
        "not SDL ${SDL_VERSION}")
endif()
run("pkg-config messages" ${PKG_CONFIG} --variable=messages zelkit)
string(STRIP "${run_output}" pc_messages)
if(NOT pc_messages STREQUAL MESSAGES)
    message(FATAL_ERROR "zelkit.pc records the messages as '${pc_messages}', not ${MESSAGES}")
endif()
run("pkg-config" ${PKG_CONFIG} --cflags --libs zelkit)
string(STRIP "${run_output}" pc_flags)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
# ${pcfiledir} makes the paths relative to the .pc file: compare them resolved.
get_filename_component(wanted ${prefix}/include REALPATH)
set(found_include FALSE)
foreach(flag IN LISTS pc_flags)
    if(flag MATCHES "^-I(.*)")
        get_filename_component(dir ${CMAKE_MATCH_1} REALPATH)
        if(dir STREQUAL wanted)
            set(found_include TRUE)
        endif()
    endif()
endforeach()
if(NOT found_include)
    message(FATAL_ERROR "pkg-config does not point into the install: ${pc_flags}")
endif()
run("compile cxx_consumer" ${CXX_COMPILER} -std=c++17 -Wall -Wextra -Wpedantic -Werror
    ${SOURCE_DIR}/cxx_consumer/main.cpp -o ${WORK_DIR}/cxx_consumer${EXE_SUFFIX} ${pc_flags})
run("run cxx_consumer" ${EMULATOR} ${WORK_DIR}/cxx_consumer${EXE_SUFFIX})
message(STATUS "cxx_consumer: ${run_output}")

file(REMOVE_RECURSE ${WORK_DIR})
