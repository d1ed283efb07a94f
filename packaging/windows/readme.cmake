# SPDX-License-Identifier: MIT
# README.txt, the Windows user's README in the ZIP and the installer:
# packaging/windows/README.txt.in, the Windows text (cmd examples, backslash
# paths, the Explorer entries, Task Scheduler), with each "@@NAME@@" line
# replaced by the part of README.md between "<!-- windows-readme: NAME -->"
# and "<!-- /windows-readme -->", which says the same thing for every
# system, its Markdown marks taken away; "@VERSION@" becomes the version.
# Written with CR LF line ends and a UTF-8 byte-order mark, so that every
# Notepad shows it as it is.
function(fsnap_windows_readme source_dir output version)
  file(READ ${source_dir}/README.md markdown)
  file(READ ${source_dir}/packaging/windows/README.txt.in text)
  string(REGEX MATCHALL "@@[a-z-]+@@" wanted "${text}")
  foreach(marker IN LISTS wanted)
    string(REGEX REPLACE "@@(.*)@@" "\\1" name "${marker}")
    set(begin "<!-- windows-readme: ${name} -->\n")
    string(FIND "${markdown}" "${begin}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "README.md has no part \"${name}\" for README.txt")
    endif()
    string(LENGTH "${begin}" length)
    math(EXPR at "${at} + ${length}")
    string(SUBSTRING "${markdown}" ${at} -1 part)
    string(FIND "${part}" "\n<!-- /windows-readme -->" end)
    string(SUBSTRING "${part}" 0 ${end} part)
    string(REPLACE "`" "" part "${part}")
    string(REPLACE "**" "" part "${part}")
    string(REPLACE "${marker}" "${part}" text "${text}")
  endforeach()
  string(REPLACE "@VERSION@" "${version}" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  string(ASCII 239 187 191 bom)
  file(WRITE ${output} "${bom}${text}")
endfunction()
