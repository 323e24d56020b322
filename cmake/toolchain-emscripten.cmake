# WebAssembly (wasm32-emscripten) with Debian's emscripten package (3.1.6),
# for the browser and for node.
#
# Debian's emscripten runs its JavaScript passes (the optimiser at link
# time) under the node its configuration names, /usr/bin/node, and finds
# their modules (acorn, from node-acorn) in Debian's own module directory,
# which only Debian's nodejs searches.  So the node is chosen here, once per
# build directory, and pinned in a configuration of the build's own,
# <build>/emscripten-config.py, which every compile and link names
# (--em-config):
#   - ZELKIT_NODE: the node on PATH unless set (node 16 or newer; tested
#     with 20), written into the configuration as the compiler's node and
#     used as the build's CROSSCOMPILING_EMULATOR, so the tests run under
#     the same node the compiler used;
#   - NODE_PATH names Debian's module directories for the compiler's runs
#     of it, so a node that is not Debian's finds Debian's acorn;
#   - the rest is Debian's configuration as installed (its frozen cache of
#     prebuilt system libraries: nothing is built into it or downloaded,
#     and a port such as USE_SDL=2, which would download, fails instead).
# Packages are looked up under CMAKE_PREFIX_PATH (where the web build of
# SDL2 lives) before emscripten's own sysroot, whose SDL2 package is the
# downloading port.
set(ZELKIT_EMSCRIPTEN_ROOT /usr/share/emscripten CACHE PATH "Debian's emscripten tree")
if(NOT EXISTS ${ZELKIT_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)
    message(FATAL_ERROR "no emscripten in ${ZELKIT_EMSCRIPTEN_ROOT}: install Debian's emscripten package")
endif()

find_program(ZELKIT_NODE NAMES node nodejs DOC "The node that runs emscripten's passes and the tests")
if(NOT ZELKIT_NODE)
    message(FATAL_ERROR "no node on PATH: install Debian's nodejs, or set ZELKIT_NODE")
endif()
execute_process(COMMAND ${ZELKIT_NODE} --version OUTPUT_VARIABLE zelkit_node_version
    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE zelkit_node_status)
string(REGEX MATCH "^v([0-9]+)" zelkit_node_major "${zelkit_node_version}")
if(NOT zelkit_node_status EQUAL 0 OR NOT zelkit_node_major OR CMAKE_MATCH_1 LESS 16)
    message(FATAL_ERROR "${ZELKIT_NODE} is node '${zelkit_node_version}'; the web build needs node 16 or newer")
endif()

# The configuration is written by the top-level configure only; the
# try-compile projects it starts are handed its flags, and with them its
# file.
get_property(zelkit_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT zelkit_in_try_compile)
    set(zelkit_node_path "")
    foreach(dir /usr/share/nodejs /usr/lib/nodejs /usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu/nodejs)
        if(IS_DIRECTORY ${dir})
            list(APPEND zelkit_node_path ${dir})
        endif()
    endforeach()
    string(REPLACE ";" ":" zelkit_node_path "${zelkit_node_path}")
    set(zelkit_em_config ${CMAKE_BINARY_DIR}/emscripten-config.py)
    set(zelkit_config_text "# Written by zelkit's cmake/toolchain-emscripten.cmake: Debian's settings,
# with the node pinned (${zelkit_node_version}) and Debian's node modules on its path.
import os
exec(open('${ZELKIT_EMSCRIPTEN_ROOT}/.emscripten').read())
NODE_JS = '${ZELKIT_NODE}'
os.environ['NODE_PATH'] = os.pathsep.join(p for p in ['${zelkit_node_path}', os.environ.get('NODE_PATH', '')] if p)
")
    set(zelkit_old_config_text "")
    if(EXISTS ${zelkit_em_config})
        file(READ ${zelkit_em_config} zelkit_old_config_text)
    endif()
    if(NOT zelkit_old_config_text STREQUAL zelkit_config_text)
        file(WRITE ${zelkit_em_config} "${zelkit_config_text}")
    endif()
    # For the compiler checks and em-config calls of this configure.
    set(ENV{EM_CONFIG} ${zelkit_em_config})
    # Set, not appended: CMake reads this file more than once per configure,
    # and emcc takes the option once.
    set(CMAKE_C_FLAGS_INIT "--em-config ${zelkit_em_config}")
    set(CMAKE_CXX_FLAGS_INIT "--em-config ${zelkit_em_config}")
endif()

# An optimised link to an .html page minifies it with htmlmin, which Debian
# does not package, through a call that 3.1.6 spells wrong (a list inside
# the command): the page is left as written.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-sMINIFY_HTML=0")

set(CMAKE_CROSSCOMPILING_EMULATOR ${ZELKIT_NODE} CACHE FILEPATH "The node that runs the programs built for node")
set(CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH})
include(${ZELKIT_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)
