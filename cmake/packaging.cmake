# The packages, made by CPack from the install rules:
#   cpack --config build/CPackConfig.cmake -G DEB        delver_VERSION_ARCH.deb
#   cpack --config build-win/CPackConfig.cmake -G ZIP    delver-VERSION-win64.zip
# The version of every package is the project's.
get_filename_component(DELVER_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)

set(CPACK_PACKAGE_NAME delver)
set(CPACK_PACKAGE_VENDOR "The DELVER developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "breadth-first file finder with DOS habits")
set(CPACK_PACKAGE_DESCRIPTION
    "DELVER shows directories and FAT disk images as DOS drives with 8.3 short
names, walks them breadth-first, matches the short names with wildcards and
character classes, filters by attributes, dates, weekdays, times and sizes,
and reports each match: as a listing, as bare paths, as lines of a batch
file or of a template, or by running a command for it. It can also delete
the matches or go to their directory after asking.")
set(CPACK_RESOURCE_FILE_LICENSE ${DELVER_SOURCE_ROOT}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")

if(WIN32)
  # The Windows zip, delver-VERSION-win64.zip: one folder holding delver.exe
  # and its wrapper delver.cmd (installed at the top by the Windows host's
  # rules), LICENSE and README.txt, both with CR LF line ends.
  configure_file(${DELVER_SOURCE_ROOT}/LICENSE ${CMAKE_BINARY_DIR}/packaging/LICENSE @ONLY NEWLINE_STYLE CRLF)
  configure_file(${DELVER_SOURCE_ROOT}/packaging/README-windows.txt.in ${CMAKE_BINARY_DIR}/packaging/README.txt
                 @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/LICENSE ${CMAKE_BINARY_DIR}/packaging/README.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME delver-${PROJECT_VERSION}-win64)
  # The zip unzipped into the wine prefix of the tests (WINEPREFIX) and run.
  if(TARGET delver)
    add_test(NAME Package.zip COMMAND bash ${DELVER_SOURCE_ROOT}/tests/install/package_zip.sh ${CMAKE_CPACK_COMMAND}
                                      ${CMAKE_BINARY_DIR} ${PROJECT_VERSION} ${DELVER_SOURCE_ROOT})
    set_tests_properties(Package.zip PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
  endif()
else()
  # A stripped install (the package, `cmake --install --strip`) also drops
  # the compiler's notes in .comment, as Debian's own packages do; the build
  # id, an allocated note, stays.
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/delver\"
                  COMMAND_ERROR_IS_FATAL ANY)
endif()")

  # The Debian package: the install tree under /usr, plus the copyright in
  # Debian's machine-readable format and the changelog (changelog.gz, the
  # version being native), installed only into the package: the component
  # debian is left out of a plain `cmake --install`.
  set(DELVER_PACKAGE_MAINTAINER "The DELVER developers <developers@delver.invalid>"
      CACHE STRING "The Maintainer of the Debian package and its changelog, as Name <address>")
  configure_file(${DELVER_SOURCE_ROOT}/packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
  delver_gzip(${CMAKE_BINARY_DIR}/packaging/changelog debian_changelog)
  install(FILES ${DELVER_SOURCE_ROOT}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
  # The package takes the rules of no component and those of debian; a rule
  # of any other component needs its entry here.
  set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};delver;Unspecified;/" "${CMAKE_BINARY_DIR};delver;debian;/")

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${DELVER_PACKAGE_MAINTAINER})
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
