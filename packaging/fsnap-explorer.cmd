@echo off
rem SPDX-License-Identifier: MIT
rem What fsnap's Explorer entries run, in the folder of the file they were
rem chosen on (the installer registers them under HKCU\Software\Classes\*):
rem   fsnap-explorer.cmd snapshot FILE   "Take a snapshot": the window closes
rem                                      by itself on success and waits for a
rem                                      key after a failure
rem   fsnap-explorer.cmd history FILE    "Snapshot history": fsnap --list, the
rem                                      commands to compare and restore, and
rem                                      a key to close
rem   fsnap-explorer.cmd folder FOLDER   "Take snapshots of this folder": fsnap
rem                                      --recursive on it, from the folder
rem                                      that holds it; closes as "snapshot"
rem The fsnap.exe beside this script runs, whatever PATH holds. No "||": some
rem cmd.exe run its right side even after a success.
setlocal
cd /d "%~dp2"
if errorlevel 1 goto failed
if /i "%~1" == "snapshot" goto snapshot
if /i "%~1" == "history" goto history
if /i "%~1" == "folder" goto folder
echo fsnap-explorer: the first word is "snapshot", "history" or "folder", not "%~1"
goto failed

:snapshot
"%~dp0fsnap.exe" -- "%~nx2"
if errorlevel 1 goto failed
exit /b 0

:folder
"%~dp0fsnap.exe" --recursive -- "%~nx2"
if errorlevel 1 goto failed
exit /b 0

:history
echo Snapshots of %~nx2 in %~dp2
echo.
"%~dp0fsnap.exe" --list -- "%~nx2"
echo.
echo To compare the file with its newest snapshot:
echo   fsnap --diff "%~nx2"
echo To put a snapshot back (keeping what the file holds now in a new one):
echo   fsnap --restore "_%~nx2\STAMP_%~nx2"
echo.
pause
exit /b 0

:failed
echo.
pause
exit /b 1
