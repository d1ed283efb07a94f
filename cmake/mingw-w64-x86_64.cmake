# SPDX-License-Identifier: MIT
# Cross-compiling fsnap for 64-bit Windows with Debian's mingw-w64 (the
# posix-threads flavour, which libstdc++'s std::thread and GoogleTest need).
# The programs are linked statically so that fsnap.exe runs without any DLL
# beside it. On a Unix build machine the tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(FSNAP_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${FSNAP_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FSNAP_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${FSNAP_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${FSNAP_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Wine runs the test programs (and GoogleTest's test discovery), through
# wine-run.sh. The tests never touch the user's ~/.wine: their prefix is one
# per machine and Wine version, made once by the first build that needs it
# (wine-prefix.sh), in ${XDG_CACHE_HOME:-~/.cache}/fsnap/wineprefix-<version>
# unless FSNAP_WINE_PREFIX names another; mscoree and mshtml are switched off
# so that making it does not ask to install Mono or Gecko. Debian keeps the
# 64-bit loader and server out of PATH, in /usr/lib/wine.
if(CMAKE_HOST_UNIX)
  find_program(FSNAP_WINE NAMES wine64 wine PATHS /usr/lib/wine)
  find_program(FSNAP_WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine)
  if(FSNAP_WINE AND FSNAP_WINESERVER)
    if(NOT FSNAP_WINE_PREFIX)
      execute_process(COMMAND ${FSNAP_WINE} --version OUTPUT_VARIABLE wine_version OUTPUT_STRIP_TRAILING_WHITESPACE)
      string(REGEX REPLACE "[^A-Za-z0-9.~+-]+" "-" wine_version "${wine_version}")
      string(REGEX REPLACE "-$" "" wine_version "${wine_version}")
      set(cache_home "$ENV{XDG_CACHE_HOME}")
      if(NOT cache_home)
        set(cache_home "$ENV{HOME}/.cache")
      endif()
      set(FSNAP_WINE_PREFIX "${cache_home}/fsnap/wineprefix-${wine_version}"
          CACHE PATH "The Wine prefix the tests run in, made by the build unless it is there")
    endif()
    set(CMAKE_CROSSCOMPILING_EMULATOR
        env WINEPREFIX=${FSNAP_WINE_PREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
        bash ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${FSNAP_WINESERVER} ${FSNAP_WINE})
  endif()
endif()
