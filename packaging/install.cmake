# SPDX-License-Identifier: MIT
# What `cmake --install` puts under the prefix, and the packages CPack makes
# from it: a .deb on Linux; on Windows a ZIP and an installer (MSI) with
# fsnap.exe, a text README, the licence and the changelog.
include(GNUInstallDirs)
set(FSNAP_MAINTAINER "fsnap developers <fsnap@example.org>")

if(WIN32)
  install(TARGETS fsnap fsnap-explorer fsnapw RUNTIME DESTINATION .)
  # Windows editors expect CR LF line ends in a text file. README.txt is the
  # Windows user's README, made from the parts of README.md that hold on
  # every system and a Windows text around them (packaging/windows).
  include(packaging/windows/readme.cmake)
  fsnap_windows_readme(${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/README.txt ${PROJECT_VERSION})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS README.md packaging/windows/README.txt.in
                                                                 packaging/windows/readme.cmake)
  configure_file(LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(CHANGELOG.md CHANGELOG.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt
                ${CMAKE_CURRENT_BINARY_DIR}/CHANGELOG.txt
          DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  # The installer (the "msi" package preset): packaging/msi.cmake builds it
  # with wixl from what `cmake --install` stages.
  set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/packaging/msi.cmake)
  set(CPACK_EXTERNAL_ENABLE_STAGING ON)
  set(CPACK_FSNAP_SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  install(TARGETS fsnap RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
  # A stripped install (`cmake --install --strip`, and the package) also drops
  # the compiler's notes, as Debian's own packages do.
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
                  execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                                          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:fsnap>\"
                                  COMMAND_ERROR_IS_FATAL ANY)
                endif()"
          COMPONENT program)
  # `cmake --install` puts the manual page as it is; the Debian package
  # carries it compressed, with the changelog and the copyright file that
  # Debian asks for (packaging/debian-docs.sh makes them). Those live in the
  # component "debian", which only the package installs.
  install(FILES man/fsnap.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT manual)
  set(debian_docs ${CMAKE_CURRENT_BINARY_DIR}/debian)
  add_custom_command(
    OUTPUT ${debian_docs}/fsnap.1.gz ${debian_docs}/changelog.gz ${debian_docs}/copyright
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian-docs.sh ${CMAKE_CURRENT_SOURCE_DIR} ${debian_docs}
            ${FSNAP_MAINTAINER}
    DEPENDS packaging/debian-docs.sh man/fsnap.1 CHANGELOG.md LICENSE
    COMMENT "Compressing the manual page and the changelog for the Debian package"
    VERBATIM)
  add_custom_target(debian_docs ALL DEPENDS ${debian_docs}/fsnap.1.gz ${debian_docs}/changelog.gz
                                            ${debian_docs}/copyright)
  install(FILES ${debian_docs}/fsnap.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT debian EXCLUDE_FROM_ALL)
  install(FILES ${debian_docs}/changelog.gz ${debian_docs}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR}
          COMPONENT debian EXCLUDE_FROM_ALL)

  # The completions, where bash-completion, zsh and fish look for them.
  install(FILES packaging/completions/fsnap.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME fsnap COMPONENT program)
  install(FILES packaging/completions/_fsnap DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions
          COMPONENT program)
  install(FILES packaging/completions/fsnap.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d
          COMPONENT program)
  # The systemd user unit that runs --watch in a folder, where the user's
  # systemd looks for units under the prefix (lib/systemd/user), starting
  # the fsnap installed with it. The prefix is known only as it is installed
  # (cmake --install --prefix; the package installs under /usr), so the unit
  # is written then.
  install(CODE "set(FSNAP_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/fsnap\")
                configure_file(\"${CMAKE_CURRENT_SOURCE_DIR}/packaging/systemd/fsnap-watch@.service.in\"
                               \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/user/fsnap-watch@.service\" @ONLY)
                message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/user/fsnap-watch@.service\")"
          COMPONENT program)

  # One .deb of the components "program" and "debian" (not "manual").
  set(CPACK_GENERATOR DEB)
  set(CPACK_COMPONENTS_ALL program debian)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
endif()

set(CPACK_PACKAGE_NAME fsnap)
set(CPACK_PACKAGE_VENDOR "fsnap developers")
set(CPACK_PACKAGE_CONTACT "${FSNAP_MAINTAINER}")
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
