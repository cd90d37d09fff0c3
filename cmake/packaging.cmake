# The packages, made by CPack from the install rules:
#   cpack --config build/CPackConfig.cmake -G DEB    delver_VERSION_ARCH.deb
# The version of every package is the project's.

set(DELVER_PACKAGE_MAINTAINER "The DELVER developers <developers@delver.invalid>"
    CACHE STRING "The Maintainer field of the Debian package and its changelog, as Name <address>")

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
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# A stripped install (the packages, `cmake --install --strip`) also drops the
# compiler's notes in .comment, as Debian's own packages do; the build id,
# an allocated note, stays.
if(NOT WIN32)
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/delver\"
                  COMMAND_ERROR_IS_FATAL ANY)
endif()")
endif()
set(CPACK_SOURCE_GENERATOR "")

# The Debian package: the install tree under /usr, plus the copyright in
# Debian's machine-readable format and the changelog (changelog.gz, the
# version being native), both gzipped or written by the build and installed
# only into the package (the component debian, left out of `cmake --install`).
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
delver_gzip(${CMAKE_BINARY_DIR}/packaging/changelog debian_changelog)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};delver;Unspecified;/" "${CMAKE_BINARY_DIR};delver;debian;/")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${DELVER_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
endif()
include(CPack)
