#!/usr/bin/env bash
# The Windows binaries as a loader sees them (objdump -p): aac.dll exports exactly its two entry
# points and aacenc32.dll its five functions, by plain names; aac.dll binds aacenc32.dll when an
# export starts, never at load; every binary imports only system DLLs (the encoder library's own
# tests also aacenc32.dll), so nothing of the toolchain's runtime has to ship beside them; the
# three a user deploys are stripped.
#   check_imports.sh OBJDUMP WINDOWS_BUILD
set -uo pipefail
objdump=$1 build=$2
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
system_dlls="advapi32.dll comctl32.dll comdlg32.dll gdi32.dll kernel32.dll msvcrt.dll ole32.dll shell32.dll
  shlwapi.dll user32.dll uxtheme.dll version.dll ws2_32.dll"
exports() { "$objdump" -p "$1" | awk '/^\[Ordinal\/Name Pointer\] Table/ { on = 1; next } on && /^\t\[/ { print $NF } on && !/^\t\[/ { on = 0 }'; }
imports() { "$objdump" -p "$1" | awk '/DLL Name:/ { print tolower($3) }'; }

[ "$(exports "$build/aac.dll" | sort | tr '\n' ' ')" = "QUARN_PLUGIN_GetPrimaryAudioObject QUARN_PLUGIN_ReadyToFinish " ] ||
  fail "aac.dll exports: $(exports "$build/aac.dll" | tr '\n' ' ')"
[ "$(exports "$build/aacenc32.dll" | sort | tr '\n' ' ')" = \
  "ResetSbrHeaders aacStreamClose32 aacStreamDestroy32 aacStreamEncodeFrame32 aacStreamOpen32 " ] ||
  fail "aacenc32.dll exports: $(exports "$build/aacenc32.dll" | tr '\n' ' ')"
imports "$build/aac.dll" | grep -qx aacenc32.dll && fail "aac.dll imports aacenc32.dll, so a host that loads it by path cannot"

# The binaries a user deploys are stripped and name their debug files, which sit beside them.
for binary in aac.dll aacenc32.dll quarn-host.exe; do
  sections=$("$objdump" -h "$build/$binary" | awk '{ print $2 }')
  grep -q '^\.debug_' <<<"$sections" && fail "$binary carries debug information"
  grep -qx '\.gnu_debuglink' <<<"$sections" || fail "$binary names no debug file"
  [ -s "$build/$binary.debug" ] || fail "$binary.debug is missing"
done

checked=0
for binary in "$build"/*.dll "$build"/*.exe "$build"/tests/*.exe; do
  [ -e "$binary" ] || continue
  checked=$((checked + 1))
  for dll in $(imports "$binary"); do
    [ "$dll" = aacenc32.dll ] && continue
    grep -qw "$dll" <<<"$system_dlls" || fail "$(basename "$binary") imports $dll"
  done
done
[ $checked -ge 4 ] || fail "only $checked binaries found in $build"
[ $failures -eq 0 ] || exit 1
echo "$checked binaries import only system DLLs and aacenc32.dll"
