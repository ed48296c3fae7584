# Run by CPack once the packages are made, for what it cannot do itself:
# - the library's package gets its symbols file, made by dpkg-gensymbols
#   from the template (libkelvo.symbols, whose C++ names are demangled) and
#   checked against the library packaged, as a distribution's build does: a
#   symbol of the library that the template lacks, or one of the template
#   the library lacks, fails the build, with the difference;
# - the library's package loses the postinst and postrm CPack wrote, which
#   only call ldconfig (the package's trigger runs it; a postrm would also
#   keep the package known to dpkg, state rc, once removed);
# - the library and development packages get `Multi-Arch: same`: they can be
#   installed for several architectures at once (their files are in the
#   multiarch folder, or the same bytes on every architecture).
# Every package is made again by dpkg-deb, which takes its times from
# SOURCE_DATE_EPOCH, as CPack did, and unlike CPack gives the members of the
# archive a fixed mode rather than the builder's umask.
find_program(DPKG_DEB dpkg-deb REQUIRED)
find_program(DPKG_GENSYMBOLS dpkg-gensymbols REQUIRED)
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name ${deb} NAME)
  string(REGEX REPLACE "_.*" "" package ${name})
  set(tree ${CPACK_TOPLEVEL_DIRECTORY}/finishing-${package})
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND ${DPKG_DEB} --raw-extract ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)

  if(package STREQUAL CPACK_KELVO_LIBRARY_PACKAGE)
    file(GLOB library ${tree}/usr/lib/*/libkelvo.so.*.*)
    # Run where no debian/ folder can be taken for this package's.
    execute_process(COMMAND ${DPKG_GENSYMBOLS} -p${package} -v${CPACK_KELVO_VERSION} -e${library}
        -I${CPACK_KELVO_SYMBOLS_SOURCE} -O${tree}/DEBIAN/symbols -c4
      WORKING_DIRECTORY ${tree} INPUT_FILE /dev/null
      RESULT_VARIABLE status OUTPUT_VARIABLE diff ERROR_VARIABLE diff)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${name}: the library's symbols and ${CPACK_KELVO_SYMBOLS_SOURCE} differ "
        "(a symbol the library now has gets a line there, demangled, as its others are: "
        "(c++)\"name@LIBKELVO_1\" and the version that brought it):\n${diff}")
    endif()

    file(CHMOD ${tree}/DEBIAN/symbols PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

    foreach(script postinst postrm)
      set(path ${tree}/DEBIAN/${script})
      if(EXISTS ${path})
        file(READ ${path} text)
        string(REGEX REPLACE "[ \t\n]*(#![^\n]*|set -e|if \\[ \"\\$1\" = \"[a-z]+\" \\]; then|ldconfig|fi)[ \t\n]*" ""
          rest "${text}")
        if(NOT rest STREQUAL "")
          message(FATAL_ERROR "${name}: its ${script} does more than call ldconfig:\n${text}")
        endif()
        file(REMOVE ${path})
      endif()
    endforeach()
  endif()

  file(READ ${tree}/DEBIAN/control control)
  if(package IN_LIST CPACK_KELVO_SAME_ON_EVERY_ARCHITECTURE AND NOT control MATCHES "Multi-Arch:")
    string(REGEX REPLACE "(Architecture: [^\n]*\n)" "\\1Multi-Arch: same\n" control "${control}")
    file(WRITE ${tree}/DEBIAN/control "${control}")
  endif()
  execute_process(COMMAND ${DPKG_DEB} --root-owner-group -Zgzip --build ${tree} ${deb}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
