# SPDX-License-Identifier: MIT
# CPack's External generator runs this script for the "msi" package preset,
# with fsnap.exe, fsnap-explorer.exe, fsnapw.exe, README.txt, LICENSE.txt and
# CHANGELOG.txt staged by
# `cmake --install` in CPACK_TEMPORARY_DIRECTORY. It builds
# fsnap-VERSION-x64.msi from packaging/fsnap.wxs with wixl (wixl takes File
# Source paths relative to where it runs), then adds with msibuild what wixl
# cannot write: the Environment table that puts the install folder in front
# of the user's PATH and takes it out again on uninstall ("=" sets the value
# on install, "-" removes it on uninstall, "[~]" stands for what PATH held),
# and the actions that write and remove it.
set(staging "${CPACK_TEMPORARY_DIRECTORY}")
set(msi "${staging}/fsnap-${CPACK_PACKAGE_VERSION}-x64.msi")
find_program(WIXL wixl REQUIRED)
find_program(MSIBUILD msibuild REQUIRED)
file(REMOVE "${msi}")
execute_process(
  COMMAND "${WIXL}" --arch x64 -D "Version=${CPACK_PACKAGE_VERSION}" -o "${msi}"
          "${CPACK_FSNAP_SOURCE_DIR}/packaging/fsnap.wxs"
  WORKING_DIRECTORY "${staging}" COMMAND_ERROR_IS_FATAL ANY)

file(WRITE "${staging}/Environment.idt"
     "Environment\tName\tValue\tComponent_\n"
     "s72\tl255\tL255\ts72\n"
     "Environment\tEnvironment\n"
     "PathEntry\t=-PATH\t[INSTALLDIR];[~]\tPathEntry\n")
execute_process(
  COMMAND "${MSIBUILD}" "${msi}" -i "${staging}/Environment.idt"
          -q "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('RemoveEnvironmentStrings', 3300)"
          -q "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('WriteEnvironmentStrings', 5200)"
  COMMAND_ERROR_IS_FATAL ANY)
set(CPACK_EXTERNAL_BUILT_PACKAGES "${msi}")
