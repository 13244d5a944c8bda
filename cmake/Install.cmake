# What "cmake --install" puts under the prefix: the platform library libvantra and the Zelkon API
# library libavzapi with their public headers, pkg-config files and CMake packages, and the
# programs vtool, vserver, vrouter, vreplica and avmtran (the mail router, the replicator and the transaction manager,
# tasks beside the server host that starts them). Installed programs and libraries find the libraries through a relative run path, so the
# prefix can be moved.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(_archivon_rpath "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
set_target_properties(vtool vserver vrouter vreplica avmtran PROPERTIES INSTALL_RPATH "${_archivon_rpath}")
set_target_properties(avzapi PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS vantra avzapi
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development)
install(TARGETS vtool vserver vrouter vreplica avmtran RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/vantra/include/vantra
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development FILES_MATCHING PATTERN "*.h")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/avzapi/include/
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/avzapi COMPONENT development FILES_MATCHING PATTERN "*.h")

# pkg-config files and CMake packages, one each for libvantra and libavzapi. The .pc files find
# the prefix from where they lie, so the installed tree works wherever it is put.
file(RELATIVE_PATH _archivon_pc_to_prefix "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
set(ARCHIVON_PC_PREFIX "\${pcfiledir}/${_archivon_pc_to_prefix}")
set(_archivon_config_dir ${CMAKE_INSTALL_LIBDIR}/cmake)
foreach(_package Vantra Avzapi)
  string(TOLOWER ${_package} _library)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/package/${_library}.pc.in
    ${PROJECT_BINARY_DIR}/package/${_library}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/package/${_library}.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/package/${_package}Config.cmake.in
    ${PROJECT_BINARY_DIR}/package/${_package}Config.cmake
    INSTALL_DESTINATION ${_archivon_config_dir}/${_package}
    PATH_VARS CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR)
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/${_package}ConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/package/${_package}Config.cmake
    ${PROJECT_BINARY_DIR}/package/${_package}ConfigVersion.cmake
    DESTINATION ${_archivon_config_dir}/${_package} COMPONENT development)
endforeach()
