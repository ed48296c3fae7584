# What `make install` puts in place, and the Debian package built from it.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KELVO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/kelvo)

install(TARGETS kelvo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS kelvo_embed EXPORT kelvoTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/kelvo/kelvo.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kelvo)
install(FILES ${PROJECT_SOURCE_DIR}/docs/kelvo.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

install(EXPORT kelvoTargets NAMESPACE kelvo:: DESTINATION ${KELVO_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/kelvoConfig.cmake.in
  ${PROJECT_BINARY_DIR}/kelvoConfig.cmake INSTALL_DESTINATION ${KELVO_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/kelvoConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/kelvoConfig.cmake ${PROJECT_BINARY_DIR}/kelvoConfigVersion.cmake
  DESTINATION ${KELVO_CMAKE_DIR})

# The prefix is known only when installing (`cmake --install --prefix`, or the
# package's /usr), so kelvo.pc is written then, straight to its place.
configure_file(${PROJECT_SOURCE_DIR}/cmake/kelvo.pc.in ${PROJECT_BINARY_DIR}/kelvo.pc.in @ONLY)
install(CODE "
  file(READ \"${PROJECT_BINARY_DIR}/kelvo.pc.in\" kelvo_pc)
  string(REPLACE \"%PREFIX%\" \"\${CMAKE_INSTALL_PREFIX}\" kelvo_pc \"\${kelvo_pc}\")
  set(kelvo_pc_file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/kelvo.pc\")
  message(STATUS \"Installing: \${kelvo_pc_file}\")
  file(WRITE \"\${kelvo_pc_file}\" \"\${kelvo_pc}\")
")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvo)
set(CPACK_PACKAGE_VENDOR "the kelvo developers")
set(CPACK_PACKAGE_CONTACT "the kelvo developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "reverse-Polish desk calculator with numbers of unlimited size")
set(CPACK_PACKAGE_DESCRIPTION
  "kelvo reads single-character commands and numbers from the command line, files and standard input, keeps a stack of decimal numbers and strings, and is programmable with registers, macros, conditionals and loops. The package also holds libkelvo and its header for embedding the calculator in C++ programs.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION math)
# dpkg-shlibdeps names the runtime packages from what the binaries link: the
# C library and GMP for kelvo (which carries its own C++ runtime when linked
# with KELVO_STATIC_RUNTIME), GMP and the C++ library for libkelvo. The
# package's own library gets a shlibs file and the ldconfig trigger.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so not found by shlibdeps: the line editor, and FLINT
# (its package named after the library's soname, libflint.so.17 in
# libflint17).
string(REGEX REPLACE "^lib(.*)\\.so\\.([0-9]+)$" "lib\\1\\2" kelvo_flint_package "${KELVO_FLINT_SONAME}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libedit2, ${kelvo_flint_package}")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
include(CPack)
