# cmake -P script: saves frame 30 of PROGRAM (run through EMULATOR, if one is
# given) as a BMP in WORK_DIR, converts it with CONVERT (scripts/bmp2png.py,
# run by PYTHON) and passes when the PNG is byte for byte EXPECTED, the
# picture the README shows.  The PNG holds
# only the pixels, so whatever header the SDL in use writes in its BMP, the
# same frame gives the same file.
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(COMMAND ${EMULATOR} ${PROGRAM} --frames 30 --save ${WORK_DIR}/frame.bmp
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "saving frame 30 failed (${status}):\n${out}${err}")
endif()
execute_process(COMMAND ${PYTHON} ${CONVERT} ${WORK_DIR}/frame.bmp ${WORK_DIR}/frame.png
    RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "converting the frame failed (${status}):\n${err}")
endif()
file(SHA256 ${WORK_DIR}/frame.png got)
file(SHA256 ${EXPECTED} wanted)
if(NOT got STREQUAL wanted)
    message(FATAL_ERROR "frame 30 (${WORK_DIR}/frame.png) differs from ${EXPECTED}")
endif()
