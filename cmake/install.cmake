# What `cmake --install` puts under the prefix: the public headers in
# include/zelkit/, the static library, a CMake package for
# find_package(zelkit CONFIG) that defines zelkit::zelkit and zelkit::main,
# and zelkit.pc for pkg-config.  The test harness and the programs stay in
# the build tree.
include(CMakePackageConfigHelpers)

set(ZELKIT_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/zelkit)

install(TARGETS zelkit zelkit_main EXPORT zelkitTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${ZELKIT_PUBLIC_HEADERS} ${CMAKE_CURRENT_BINARY_DIR}/include/zelkit/zk_config.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zelkit)
install(EXPORT zelkitTargets
    NAMESPACE zelkit::
    DESTINATION ${ZELKIT_INSTALL_CMAKEDIR})

configure_package_config_file(cmake/zelkitConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/zelkitConfig.cmake
    INSTALL_DESTINATION ${ZELKIT_INSTALL_CMAKEDIR})
# Before 1.0 a minor release may change the API, so only the same minor
# version satisfies a request.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/zelkitConfigVersion.cmake
    COMPATIBILITY SameMinorVersion)
install(FILES
    ${CMAKE_CURRENT_BINARY_DIR}/zelkitConfig.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/zelkitConfigVersion.cmake
    DESTINATION ${ZELKIT_INSTALL_CMAKEDIR})

# The .pc file finds its prefix from its own place (${pcfiledir}), so an
# install made with `cmake --install --prefix`, or moved afterwards, still
# points at itself.  Absolute install directories are written as they are.
file(RELATIVE_PATH ZELKIT_PC_TO_PREFIX
    ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" ZELKIT_PC_TO_PREFIX "${ZELKIT_PC_TO_PREFIX}")
foreach(dir LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
        set(ZELKIT_PC_${dir} "${CMAKE_INSTALL_${dir}}")
    else()
        set(ZELKIT_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
    endif()
endforeach()
configure_file(cmake/zelkit.pc.in ${CMAKE_CURRENT_BINARY_DIR}/zelkit.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zelkit.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
