# What `cmake --install` puts under the prefix, and the packages CPack makes
# from it: a .deb on Linux, a ZIP with fsnap.exe and a text README on Windows.
include(GNUInstallDirs)

if(WIN32)
  install(TARGETS fsnap RUNTIME DESTINATION .)
  # Windows editors expect CR LF line ends in a text file.
  configure_file(packaging/README.txt README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  install(TARGETS fsnap RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES man/fsnap.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  set(CPACK_GENERATOR DEB)
endif()

set(CPACK_PACKAGE_NAME fsnap)
set(CPACK_PACKAGE_VENDOR "fsnap developers")
set(CPACK_PACKAGE_CONTACT "fsnap developers <fsnap@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keep timestamped snapshots of files")
set(CPACK_PACKAGE_DESCRIPTION
    "fsnap copies a file into a snapshot folder beside it, under a name that records
when the copy was taken, atomically and durably. A watch list lets one plain
fsnap command snapshot every file named in it.")
set(CPACK_PACKAGE_FILE_NAME_PREFIX fsnap)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
