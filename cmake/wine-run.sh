#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a Windows program under Wine for the build and for CTest:
#   wine-run.sh WINESERVER WINE PROGRAM [ARGUMENTS...]
# Wine's server and its background programs (services.exe and the like) live
# on after the program that started them, holding every file that program had
# open: its output pipes, and whatever CTest left open to it. CTest waits for
# a test's output to close, so a test that started them would wait until Wine
# shuts down, and so would whatever reads CTest's own output. They are started
# here first, apart, with nothing open but /dev/null. The server stays up for
# a minute after its last program, so a whole test run shares one start.
set -u
wineserver=$1
wine=$2
shift 2

detached() {
    (
        for fd in /proc/$$/fd/*; do
            fd=${fd##*/}
            if [ "$fd" -gt 2 ] 2>/dev/null; then eval "exec $fd>&-"; fi
        done
        exec "$@"
    ) </dev/null >/dev/null 2>&1
}

# Starts the server unless one is running (it then fails), and with a fresh
# server brings up the background programs through a program that does nothing.
if detached "$wineserver" --persistent=60; then
    detached "$wine" cmd.exe /c exit
fi
exec "$wine" "$@"
