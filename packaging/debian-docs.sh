#!/bin/sh
# SPDX-License-Identifier: MIT
# Makes the documents the Debian package carries beside the program, in the
# form Debian's policy asks for:
#   fsnap.1.gz     the manual page
#   changelog.gz   CHANGELOG.md in the Debian changelog format (a package
#                  without a Debian revision keeps its changelog under this
#                  name)
#   copyright      LICENSE in the machine-readable copyright format
# Compression is gzip -9n: the best ratio and no name or time in the header,
# so the same sources always give the same bytes.
#
#   debian-docs.sh SOURCE_DIR OUTPUT_DIR "NAME <ADDRESS>"
set -eu
source_dir=$1
output_dir=$2
maintainer=$3
mkdir -p "$output_dir"

gzip -9n -c "$source_dir/man/fsnap.1" >"$output_dir/fsnap.1.gz"

# CHANGELOG.md holds one "## VERSION (YYYY-MM-DD)" section per release, newest
# first, made of "### " headings, "- " items whose further lines are indented
# by two spaces, and blank lines; what comes before the first section is its
# introduction and stays out. Each section becomes one Debian entry signed
# with the release date. The format wants a time, and each entry later than
# the one before: midnight UTC, unless the heading gives the time, as in
# "## 1.1.0 (2026-12-16 09:00 UTC)", for two releases on one day. The
# release being made may read "## VERSION (unreleased)"; its entry is then
# signed with today's date.
awk -v maintainer="$maintainer" '
  function fail(why) { printf "CHANGELOG.md:%d: %s\n", NR, why > "/dev/stderr"; failed = 1; exit 1 }
  function end_entry() {
    if (version == "") return
    sub(/\n+$/, "", body)
    printf "%s\n\n", body
    cmd = "date -u -R -d \"" date " " time " UTC\""
    if ((cmd | getline stamp) <= 0) fail("cannot read the date " date)
    close(cmd)
    printf " -- %s  %s\n", maintainer, stamp
  }
  /^## / {
    unreleased = version == "" && $0 ~ /^## [0-9]+(\.[0-9]+)* \(unreleased\)$/
    if (!unreleased && !match($0, /^## [0-9]+(\.[0-9]+)* \([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]( [0-9][0-9]:[0-9][0-9] UTC)?\)$/))
      fail("a release heading reads \"## VERSION (YYYY-MM-DD)\" or \"## VERSION (YYYY-MM-DD hh:mm UTC)\"")
    end_entry()
    if (version != "") print ""
    version = $2; date = substr($3, 2, 10); time = NF == 5 ? $4 ":00" : "00:00:00"
    if (unreleased) { date = "today"; time = "23:59:59" }
    printf "fsnap (%s) unstable; urgency=medium\n", version
    body = ""; blank = 1
    next
  }
  version == "" { next }
  /^$/ { if (!blank) body = body "\n"; blank = 1; next }
  /^### / { line = "  " substr($0, 5) ":" }
  /^- / { line = "  * " substr($0, 3) }
  /^  ./ { line = "    " substr($0, 3) }
  !/^(### |- |  .)/ { fail("neither a heading, an item nor an item'"'"'s further line") }
  {
    if (length(line) > 80) fail("longer than 78 characters (80 in the Debian changelog)")
    body = body "\n" line; blank = 0
  }
  END {
    if (failed) exit 1
    if (version == "") fail("no release section")
    end_entry()
  }
' "$source_dir/CHANGELOG.md" >"$output_dir/changelog"
gzip -9n -c "$output_dir/changelog" >"$output_dir/changelog.gz"

# The copyright file: the notice and the licence text from LICENSE. Debian's
# name for the MIT licence's usual text is "Expat".
{
  echo "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
  echo "Upstream-Name: fsnap"
  echo "Upstream-Contact: $maintainer"
  echo
  echo "Files: *"
  awk '/^Copyright \(c\) / { sub(/^Copyright \(c\) /, "Copyright: "); print; found = 1 }
       END { if (!found) { print "LICENSE: no \"Copyright (c) ...\" line" > "/dev/stderr"; exit 1 } }' \
    "$source_dir/LICENSE"
  echo "License: Expat"
  echo "Comment: The MIT licence (SPDX identifier MIT), the file LICENSE in the sources."
  # The licence text starts after the notice: each line indented by one space,
  # an empty line written as " .".
  awk 'text && /^$/ { print " ."; next }
       text { print " " $0; next }
       /^Permission is hereby granted/ { text = 1; print " " $0 }
       END { if (!text) { print "LICENSE: no licence text" > "/dev/stderr"; exit 1 } }' \
    "$source_dir/LICENSE"
} >"$output_dir/copyright"
