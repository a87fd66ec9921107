#!/usr/bin/env bash
# Runs a Windows test program under Wine at another DPI of the system:
#   at_dpi_win32.sh WINDOWS_BUILD DPI PROGRAM [ARGS...]
# Wine reads the DPI as a program starts; it goes back to 96 afterwards, whatever the program did.
set -uo pipefail
win=$1 dpi=$2
shift 2
export WINEPREFIX=$win/wine WINEDEBUG=-all
set_dpi() { wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f </dev/null >/dev/null 2>&1; }
trap 'set_dpi 96' EXIT
set_dpi "$dpi" || { echo "at_dpi_win32: could not set the DPI" >&2; exit 1; }
wine "$@" </dev/null
