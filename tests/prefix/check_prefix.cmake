# cmake -P script: configure, build and run the game in GAME_DIR against
# the install prefix PREFIX alone, the three commands docs/windows.md gives
# for one's own game:
#   cmake -S <game> -B <build> --toolchain <file> -DCMAKE_PREFIX_PATH=<prefix>
#   cmake --build <build>
#   WINEPATH=<prefix>/bin wine <build>/game.exe
# or, for the web (WEB_PAGE, scripts/web-page.py), as docs/web.md gives
# them, the last one serving the build's game.html, here opened in headless
# Chromium, whose console must show the game's line.
# The game must report the SDL of the prefix (SDL_VERSION) and the
# rectangles its frames presented.  Without TOOLCHAIN_FILE it is a native
# build, run as it is.  The work directory is left behind when a step
# fails, for a look inside.
include(${CMAKE_CURRENT_LIST_DIR}/../support/script_steps.cmake)
zk_require_defined(PREFIX GAME_DIR WORK_DIR SDL_VERSION)

file(REMOVE_RECURSE ${WORK_DIR})
set(toolchain)
set(runner)
if(WEB_PAGE)
    zk_require_defined(TOOLCHAIN_FILE PYTHON)
    set(toolchain --toolchain ${TOOLCHAIN_FILE})
elseif(TOOLCHAIN_FILE)
    zk_require_defined(WINE WINEPREFIX EXE_SUFFIX)
    set(toolchain --toolchain ${TOOLCHAIN_FILE})
    # WINEPREFIX as the calling step has it, else the build's own.
    if(NOT "$ENV{WINEPREFIX}" STREQUAL "")
        set(WINEPREFIX $ENV{WINEPREFIX})
    endif()
    set(runner ${CMAKE_COMMAND} -E env WINEPREFIX=${WINEPREFIX} WINEDEBUG=-all WINEPATH=${PREFIX}/bin ${WINE})
endif()

run("configure" ${CMAKE_COMMAND} -S ${GAME_DIR} -B ${WORK_DIR} ${toolchain} -DCMAKE_PREFIX_PATH=${PREFIX}
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
run("build" ${CMAKE_COMMAND} --build ${WORK_DIR})
# Headless: SDL's offscreen driver, under either of its names.
set(ENV{SDL_VIDEODRIVER} offscreen)
set(ENV{SDL_VIDEO_DRIVER} offscreen)
if(WEB_PAGE)
    # On the web: the page the build made, in headless Chromium, which
    # must print the game's line on its console.
    run("run game in Chromium" ${PYTHON} ${WEB_PAGE} check ${WORK_DIR} game.html
        --console "game ok, SDL ${SDL_VERSION}, 10 rectangles presented")
    file(REMOVE_RECURSE ${WORK_DIR})
    return()
endif()
run("run game" ${runner} ${WORK_DIR}/game${EXE_SUFFIX})
message(STATUS "game: ${run_output}")
if(NOT run_output MATCHES "^game ok, SDL ${SDL_VERSION}, 10 rectangles presented\r?\n$")
    message(FATAL_ERROR "the game did not report SDL ${SDL_VERSION} and its ten frames")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
