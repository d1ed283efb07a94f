#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the Wine prefix the Windows tests run in, unless it is there:
#   wine-prefix.sh WINESERVER WINE PREFIX
# Its first start takes minutes, so one prefix per machine and Wine version
# serves every build tree and clone. It is made under a scratch name beside
# its place and renamed into it once whole, so a prefix that is there is
# whole: two builds that make it at the same time each make their own, the
# first rename wins, and the other build removes its copy and uses that one.
set -euo pipefail
wineserver=$1
wine=$2
prefix=$3

[ -d "$prefix" ] && exit 0
mkdir -p "$(dirname "$prefix")"
scratch=$(mktemp -d "$prefix.making-XXXXXX")
trap 'if [ -d "$scratch" ]; then WINEPREFIX=$scratch "$wineserver" -k 2>/dev/null || true; rm -rf "$scratch"; fi' EXIT
echo "Making the Wine prefix $prefix (once per machine and Wine version; it takes a few minutes)"
WINEPREFIX=$scratch WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= \
  bash "$(dirname "$0")/wine-run.sh" "$wineserver" "$wine" wineboot --init
# The prefix's server and its background programs end before the rename.
WINEPREFIX=$scratch "$wineserver" -k 2>/dev/null || true
WINEPREFIX=$scratch "$wineserver" -w
mv -T "$scratch" "$prefix" 2>/dev/null || [ -d "$prefix" ]
