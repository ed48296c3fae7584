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
# Folders made by the install (and by CPack) get the mode of a system's,
# whatever the umask of whoever builds: two builds of the packages are then
# the same bytes.
set(kelvo_folder_mode OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
  WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${kelvo_folder_mode})
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${kelvo_folder_mode})

# Three install components, one Debian package each, as Debian splits a
# library: the program (with its manual, completions and guides), the shared
# library, and what building against the library needs.
set(KELVO_PACKAGE_MAINTAINER "the kelvo developers <kelvo-developers@example.org>" CACHE STRING
  "Name and address of the Debian packages' maintainer")
set(KELVO_HOMEPAGE "https://kelvo.example.org/" CACHE STRING
  "The project's web page, the Homepage of the Debian packages")

# The release's date is written once, in the changelog's entry; the manual
# page's title line takes it from there (as YYYY-MM-DD) when configured, and
# the packages their files' times (see KELVO_SOURCE_DATE_EPOCH).
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in kelvo_changelog_trailer REGEX "^ -- ")
list(GET kelvo_changelog_trailer 0 kelvo_changelog_trailer)
if(NOT kelvo_changelog_trailer MATCHES
    "  [A-Z][a-z][a-z], ([0-9][0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) ([-+])([0-9][0-9])([0-9][0-9])$")
  message(FATAL_ERROR "no date in the changelog's trailer: ${kelvo_changelog_trailer}")
endif()
set(kelvo_changelog_time ${CMAKE_MATCH_4} ${CMAKE_MATCH_5} ${CMAKE_MATCH_6} ${CMAKE_MATCH_7}${CMAKE_MATCH_8}
  ${CMAKE_MATCH_7}${CMAKE_MATCH_9})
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
# The same moment in seconds since 1970 (UTC), for SOURCE_DATE_EPOCH: the
# days before the date by the proleptic Gregorian calendar, counted from a
# year that begins in March, so that the leap day comes last.
set(kelvo_year ${CMAKE_MATCH_3})
math(EXPR kelvo_day "${CMAKE_MATCH_1}")
math(EXPR kelvo_month_from_march "(${kelvo_month} + 9) % 12")
if(kelvo_month LESS_EQUAL 2)
  math(EXPR kelvo_year "${kelvo_year} - 1")
endif()
list(GET kelvo_changelog_time 0 kelvo_hours)
list(GET kelvo_changelog_time 1 kelvo_minutes)
list(GET kelvo_changelog_time 2 kelvo_seconds)
list(GET kelvo_changelog_time 3 kelvo_zone_hours)
list(GET kelvo_changelog_time 4 kelvo_zone_minutes)
math(EXPR KELVO_SOURCE_DATE_EPOCH "(${kelvo_year} * 365 + ${kelvo_year} / 4 - ${kelvo_year} / 100
  + ${kelvo_year} / 400 + (153 * ${kelvo_month_from_march} + 2) / 5 + ${kelvo_day} - 1 - 719468) * 86400
  + ${kelvo_hours} * 3600 + ${kelvo_minutes} * 60 + ${kelvo_seconds}
  - (${kelvo_zone_hours} * 3600 + ${kelvo_zone_minutes} * 60)")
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
set(KELVO_GUIDES numbers.md programming.md robustness.md)
list(TRANSFORM KELVO_GUIDES PREPEND ${PROJECT_SOURCE_DIR}/docs/)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${KELVO_GUIDES} DESTINATION ${CMAKE_INSTALL_DOCDIR}
  COMPONENT program)
# The guide to embedding is the library's: a plain install keeps it with the
# others (its component is in no package), the development package has it
# in its own folder (see the packages' copyright files below).
set(KELVO_LIBRARY_GUIDE ${PROJECT_SOURCE_DIR}/docs/embedding.md)
install(FILES ${KELVO_LIBRARY_GUIDE} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT library_guide)
install(FILES ${KELVO_LIBRARY_GUIDE} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libkelvo-dev
  COMPONENT development EXCLUDE_FROM_ALL)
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
# package's /usr), so kelvo.pc is written then, and installed as the other
# files are (mode 0644, DESTDIR).
configure_file(${PROJECT_SOURCE_DIR}/cmake/kelvo.pc.in ${PROJECT_BINARY_DIR}/kelvo.pc.in @ONLY)
install(CODE "
  file(READ \"${PROJECT_BINARY_DIR}/kelvo.pc.in\" kelvo_pc)
  string(REPLACE \"%PREFIX%\" \"\${CMAKE_INSTALL_PREFIX}\" kelvo_pc \"\${kelvo_pc}\")
  file(WRITE \"${PROJECT_BINARY_DIR}/pkgconfig/kelvo.pc\" \"\${kelvo_pc}\")
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\" TYPE FILE
    FILES \"${PROJECT_BINARY_DIR}/pkgconfig/kelvo.pc\")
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

# lintian cannot see that the library was fortified (see the file's comment).
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/libkelvo1.lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
  RENAME libkelvo${PROJECT_VERSION_MAJOR} COMPONENT library EXCLUDE_FROM_ALL)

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
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KELVO_HOMEPAGE}")
# Loaded at run time, so not found by shlibdeps: the line editor, and FLINT
# (its package named after the library's soname, libflint.so.17 in
# libflint17), which the library loads as the program does. Without FLINT a
# huge product is GMP's, on one thread, to the same bytes: it is only
# recommended.
string(REGEX REPLACE "^lib(.*)\\.so\\.([0-9]+)$" "lib\\1\\2" kelvo_flint_package "${KELVO_FLINT_SONAME}")

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME kelvo)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS "libedit2")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS "${kelvo_flint_package}")
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION "reverse-Polish desk calculator with numbers of unlimited size
kelvo reads single-character commands and numbers from the command line,
files and standard input, keeps a stack of decimal numbers and strings, and
is programmable with registers, macros, conditionals and loops. Its output
is exact and byte-for-byte predictable.")

set(kelvo_library_package libkelvo${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME ${kelvo_library_package})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_RECOMMENDS "${kelvo_flint_package}")
# The package's library gets a shlibs file, and a symbols file (what a
# program built against it needs, symbol by symbol); ldconfig runs through
# the trigger dpkg offers rather than a maintainer script.
# (Only the library's package holds a shared object.)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
# What CPack cannot write is done once the packages are made (see the
# script): the symbols file, made from its template and checked against the
# library, the Multi-Arch field, and the ldconfig scripts CPack writes
# whatever the trigger does taken out.
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/finish-packages.cmake)
set(CPACK_KELVO_LIBRARY_PACKAGE ${kelvo_library_package})
set(CPACK_KELVO_SAME_ON_EVERY_ARCHITECTURE ${kelvo_library_package} libkelvo-dev)
set(CPACK_KELVO_SYMBOLS_SOURCE ${PROJECT_SOURCE_DIR}/cmake/debian/libkelvo.symbols)
set(CPACK_KELVO_VERSION ${PROJECT_VERSION})
# The packages' times are the changelog's date unless the builder sets
# SOURCE_DATE_EPOCH, so that two builds of one release make the same bytes.
set(KELVO_CPACK_PROJECT_CONFIG ${PROJECT_BINARY_DIR}/debian/cpack-project-config.cmake)
file(WRITE ${KELVO_CPACK_PROJECT_CONFIG} "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${KELVO_SOURCE_DATE_EPOCH})
endif()
")
set(CPACK_PROJECT_CONFIG_FILE ${KELVO_CPACK_PROJECT_CONFIG})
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
