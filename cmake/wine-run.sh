#!/bin/sh
# Runs a Windows program under Wine for the build and for CTest:
#   wine-run.sh WINESERVER WINE PROGRAM [ARGUMENTS...]
# The Wine server is started first, on its own and with no inherited output.
# Left to the first wine to start, it would keep that wine's standard output
# open for seconds after the program ended, and CTest (and GoogleTest's test
# discovery) waits for that output to close. It stays up for a minute after
# its last client, so a whole test run shares one server.
wineserver=$1
wine=$2
shift 2
"$wineserver" --persistent=60 </dev/null >/dev/null 2>&1 || true  # fails when one is running already
exec "$wine" "$@"
