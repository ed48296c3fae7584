# What `make install` puts in place, and the Debian package built from it.

# The library, kelvo.pc and the CMake package go to the multiarch folder
# (lib/x86_64-linux-gnu), where Debian keeps a library of one architecture,
# under any prefix: the loader, pkg-config and find_package all look there,
# also under /usr/local. dpkg-architecture names it; without dpkg-dev, the
# compiler's own library folder does.
# A tree configured before this choice was made holds GNUInstallDirs' plain
# "lib"; it gets the multiarch folder once, and whatever is set after stays.
if(NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR} OR (NOT DEFINED CACHE{KELVO_LIBDIR_CHOSEN}
    AND DEFINED CACHE{_GNUInstallDirs_LAST_CMAKE_INSTALL_PREFIX} AND CMAKE_INSTALL_LIBDIR STREQUAL "lib"))
  find_program(DPKG_ARCHITECTURE_EXECUTABLE dpkg-architecture)
  if(DPKG_ARCHITECTURE_EXECUTABLE)
    execute_process(COMMAND ${DPKG_ARCHITECTURE_EXECUTABLE} -qDEB_HOST_MULTIARCH
      OUTPUT_VARIABLE kelvo_multiarch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT kelvo_multiarch)
    set(kelvo_multiarch ${CMAKE_LIBRARY_ARCHITECTURE})
  endif()
  if(kelvo_multiarch)
    set(CMAKE_INSTALL_LIBDIR lib/${kelvo_multiarch} CACHE PATH "Object code libraries (lib)" FORCE)
  endif()
endif()
set(KELVO_LIBDIR_CHOSEN ON CACHE INTERNAL "CMAKE_INSTALL_LIBDIR was chosen by kelvo's rules")
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KELVO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/kelvo)

# Three install components, one Debian package each, as Debian splits a
# library: the program (with its manual, completions and guides), the shared
# library, and what building against the library needs.
set(KELVO_PACKAGE_MAINTAINER "the kelvo developers <kelvo-developers@example.org>" CACHE STRING
  "Name and address of the Debian packages' maintainer")

# The release's date is written once, in the changelog's entry; the manual
# page's title line takes it from there (as YYYY-MM-DD) when configured.
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in kelvo_changelog_trailer REGEX "^ -- ")
list(GET kelvo_changelog_trailer 0 kelvo_changelog_trailer)
if(NOT kelvo_changelog_trailer MATCHES "  [A-Z][a-z][a-z], ([0-9][0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "no date in the changelog's trailer: ${kelvo_changelog_trailer}")
endif()
set(kelvo_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND kelvo_months ${CMAKE_MATCH_2} kelvo_month)
if(kelvo_month LESS 0)
  message(FATAL_ERROR "no month in the changelog's trailer: ${kelvo_changelog_trailer}")
endif()
math(EXPR kelvo_month "${kelvo_month} + 1")
string(LENGTH "${kelvo_month}" kelvo_month_digits)
if(kelvo_month_digits EQUAL 1)
  set(kelvo_month 0${kelvo_month})
endif()
set(KELVO_RELEASE_DATE ${CMAKE_MATCH_3}-${kelvo_month}-${CMAKE_MATCH_1})
set(KELVO_MAN_PAGE ${PROJECT_BINARY_DIR}/kelvo.1)
configure_file(${PROJECT_SOURCE_DIR}/docs/kelvo.1.in ${KELVO_MAN_PAGE} @ONLY)

# Manual pages are installed compressed, as man finds them and as Debian
# requires; -n keeps the name and time out of the file, so a build is
# reproducible.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
set(KELVO_MAN_GZ ${PROJECT_BINARY_DIR}/kelvo.1.gz)
add_custom_command(OUTPUT ${KELVO_MAN_GZ}
  COMMAND ${GZIP_EXECUTABLE} -9n -c ${KELVO_MAN_PAGE} > ${KELVO_MAN_GZ}
  DEPENDS ${KELVO_MAN_PAGE} VERBATIM)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog
  @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in ${PROJECT_BINARY_DIR}/debian/copyright
  @ONLY)
set(KELVO_CHANGELOG_GZ ${PROJECT_BINARY_DIR}/debian/changelog.gz)
add_custom_command(OUTPUT ${KELVO_CHANGELOG_GZ}
  COMMAND ${GZIP_EXECUTABLE} -9n -c ${PROJECT_BINARY_DIR}/debian/changelog > ${KELVO_CHANGELOG_GZ}
  DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog VERBATIM)
add_custom_target(kelvo_compressed_files ALL DEPENDS ${KELVO_MAN_GZ} ${KELVO_CHANGELOG_GZ})

install(TARGETS kelvo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
install(FILES ${KELVO_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)
# Named one by one: a glob checked at build time would have every build, even
# one with nothing to do, look at the folder again and re-run CMake when it
# cannot tell (the install test sees that every guide is named here).
set(KELVO_GUIDES embedding.md numbers.md programming.md robustness.md)
list(TRANSFORM KELVO_GUIDES PREPEND ${PROJECT_SOURCE_DIR}/docs/)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${KELVO_GUIDES} DESTINATION ${CMAKE_INSTALL_DOCDIR}
  COMPONENT program)
# bash-completion loads completions/<command> on first use, from the
# data directories of every prefix.
install(FILES ${PROJECT_SOURCE_DIR}/completions/kelvo.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME kelvo COMPONENT program)
# zsh looks in site-functions under its own prefix and /usr/local, and
# Debian's zsh in vendor-completions under /usr, where packages put theirs.
# The prefix is known only when installing, so the place is chosen then.
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(kelvo_zsh_dir \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions\")
  else()
    set(kelvo_zsh_dir \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/zsh/site-functions\")
  endif()
  file(INSTALL DESTINATION \"\${kelvo_zsh_dir}\" TYPE FILE
    FILES \"${PROJECT_SOURCE_DIR}/completions/_kelvo\")
" COMPONENT program)

install(TARGETS kelvo_embed EXPORT kelvoTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/include/kelvo/kelvo.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kelvo COMPONENT development)

install(EXPORT kelvoTargets NAMESPACE kelvo:: DESTINATION ${KELVO_CMAKE_DIR}
  COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/kelvoConfig.cmake.in
  ${PROJECT_BINARY_DIR}/kelvoConfig.cmake INSTALL_DESTINATION ${KELVO_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/kelvoConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/kelvoConfig.cmake ${PROJECT_BINARY_DIR}/kelvoConfigVersion.cmake
  DESTINATION ${KELVO_CMAKE_DIR} COMPONENT development)

# The prefix is known only when installing (`cmake --install --prefix`, or the
# package's /usr), so kelvo.pc is written then, straight to its place.
configure_file(${PROJECT_SOURCE_DIR}/cmake/kelvo.pc.in ${PROJECT_BINARY_DIR}/kelvo.pc.in @ONLY)
install(CODE "
  file(READ \"${PROJECT_BINARY_DIR}/kelvo.pc.in\" kelvo_pc)
  string(REPLACE \"%PREFIX%\" \"\${CMAKE_INSTALL_PREFIX}\" kelvo_pc \"\${kelvo_pc}\")
  set(kelvo_pc_file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/kelvo.pc\")
  message(STATUS \"Installing: \${kelvo_pc_file}\")
  file(WRITE \"\${kelvo_pc_file}\" \"\${kelvo_pc}\")
" COMPONENT development)

# Each package's own copyright file and changelog, where Debian wants them.
# Only a package carries them: a plain install has LICENSE.
foreach(kelvo_package kelvo libkelvo${PROJECT_VERSION_MAJOR} libkelvo-dev)
  if(kelvo_package STREQUAL kelvo)
    set(kelvo_component program)
  elseif(kelvo_package STREQUAL libkelvo-dev)
    set(kelvo_component development)
  else()
    set(kelvo_component library)
  endif()
  install(FILES ${PROJECT_BINARY_DIR}/debian/copyright ${KELVO_CHANGELOG_GZ}
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${kelvo_package}
    COMPONENT ${kelvo_component} EXCLUDE_FROM_ALL)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvo)
set(CPACK_PACKAGE_VENDOR "the kelvo developers")
set(CPACK_PACKAGE_CONTACT "${KELVO_PACKAGE_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program library development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# dpkg-shlibdeps names the runtime packages from what the binaries link: the
# C library and GMP for kelvo (which carries its own C++ runtime when linked
# with KELVO_STATIC_RUNTIME), GMP and the C++ library for libkelvo.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so not found by shlibdeps: the line editor, and FLINT
# (its package named after the library's soname, libflint.so.17 in
# libflint17), which the library loads as the program does.
string(REGEX REPLACE "^lib(.*)\\.so\\.([0-9]+)$" "lib\\1\\2" kelvo_flint_package "${KELVO_FLINT_SONAME}")

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME kelvo)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS "libedit2, ${kelvo_flint_package}")
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION "reverse-Polish desk calculator with numbers of unlimited size
kelvo reads single-character commands and numbers from the command line,
files and standard input, keeps a stack of decimal numbers and strings, and
is programmable with registers, macros, conditionals and loops. Its output
is exact and byte-for-byte predictable.")

set(kelvo_library_package libkelvo${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME ${kelvo_library_package})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_DEPENDS "${kelvo_flint_package}")
# The package's library gets a shlibs file, and ldconfig runs through the
# trigger dpkg offers rather than a maintainer script.
# (Only the library's package holds a shared object.)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
# CPack still writes a postinst and a postrm that call ldconfig for any
# library under /usr/lib, whatever the trigger does; a postrm would also keep
# the package known to dpkg (state rc) after it is removed. They are taken out
# once the packages are made; empty scripts in their place would still leave
# the postrm, and draw lintian's warning.
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/drop-ldconfig-scripts.cmake)
set(CPACK_KELVO_LIBRARY_PACKAGE ${kelvo_library_package})
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION "embeddable reverse-Polish calculator with numbers of unlimited size
libkelvo runs the kelvo desk calculator inside a C++ program: text of its
command language, or numbers and strings pushed and read as typed values,
with registers, scale and bases at hand.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libkelvo-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${kelvo_library_package} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "embeddable reverse-Polish calculator: development files
The header <kelvo/kelvo.h>, the CMake package (find_package(kelvo) and the
target kelvo::kelvo), the pkg-config file and the link to libkelvo, for
building C++ programs that embed the kelvo calculator.")
include(CPack)
