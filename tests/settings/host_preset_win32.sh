#!/usr/bin/env bash
# quarn-host.exe drives the settings dialog of aac.dll through automation under Wine:
#   host_preset_win32.sh WINDOWS_BUILD
# The host's client reaches the plug-in's own copy of the dialog framework; the preset row it
# picks is what the defaults then hold.
set -uo pipefail
win=$1
export WINEPREFIX=$win/wine WINEDEBUG=-all
vendor=QuarnPreset$$
q() { QUARN_HOST_VENDOR=$vendor QUARN_HOST_PRODUCT=Wine timeout 60 wine "$win/quarn-host.exe" "$@" | tr -d '\r'; }
status=0
# On a virtual desktop of its own, made with this display (the session's default desktop has
# none); what the run did shows in the defaults.
QUARN_HOST_VENDOR=$vendor QUARN_HOST_PRODUCT=Wine timeout 60 \
  wine explorer /desktop=QuarnPreset,1024x768 "$(winepath -w "$win/quarn-host.exe")" defaults --preset 6 </dev/null
shown=$(q defaults --show)
for expected in 'DefBitRate +128 ' 'DefVbrMode +0 '; do
  grep -Eq "$expected" <<<"$shown" || { echo "FAIL: no /$expected/ in the defaults:" >&2; echo "$shown" >&2; status=1; }
done
wine reg delete "HKCU\\Software\\$vendor" /f </dev/null >/dev/null 2>&1 || true
exit $status
