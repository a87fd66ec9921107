#!/usr/bin/env bash
# quarn-host.exe's files under Wine: failures in the host's one wording with the Windows codes,
# the installed layout finding its plug-in, and what a killed encode leaves going at the next:
#   host_files_under_wine.sh WINDOWS_BUILD WORK_DIR
# The full disk is a small tmpfs, so that part needs the right to mount (exit 77, skipped,
# without it). Runs inside the test run's Wine session (scripts/wine-session).
set -uo pipefail
win=$1 work=$2
export WINEPREFIX=$win/wine WINEDEBUG=-all
umount "$work/small" 2>/dev/null  # of a run that was stopped
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
. "$(dirname "$0")/wine_checks.sh"
wq() { wine "$win/quarn-host.exe" "$@" 2>&1 | tr -d '\r'; return "${PIPESTATUS[0]}"; }
# Exit 1, the expected text, and nothing at the output.
expect_failure() {
  local text=$1 output=$2 out status
  shift 2
  out=$(wq "$@")
  status=$?
  [ $status -eq 1 ] && grep -qF "$text" <<<"$out" || fail "$*: exit $status, '$out' (wanted '$text')"
  [ ! -e "$output" ] || fail "$*: left $output"
}

ffmpeg -v error -f lavfi -i "sine=frequency=440:duration=3:sample_rate=44100" -ac 2 -c:a pcm_s16le in.wav
wq encode "$(winpath in.wav)" -o "$(winpath in.mp4)" >/dev/null || fail "encode in.wav"
mkdir folder.wav

expect_failure "system error 2: file not found" x.mp4 encode "$(winpath missing.wav)" -o "$(winpath x.mp4)"
expect_failure "system error 2: file not found" x.wav decode "$(winpath missing.mp4)" "$(winpath x.wav)"
expect_failure "system error 2: file not found" - info "$(winpath missing.mp4)"
expect_failure "system error 3: folder not found" no/x.mp4 encode "$(winpath in.wav)" -o "$(winpath no/x.mp4)"
expect_failure "system error 5: access denied" x.mp4 encode "$(winpath folder.wav)" -o "$(winpath x.mp4)"
expect_failure "system error 5: access denied" - info "$(winpath folder.wav)"

# Without a display the dialogs say so, never that they were cancelled; the encoder options
# drive the settings dialog without a window, as on Linux.
nodisplay() { env -u DISPLAY wine "$win/quarn-host.exe" "$@" 2>&1 | tr -d '\r'; return "${PIPESTATUS[0]}"; }
for args in "encode $(winpath in.wav) -o $(winpath x.mp4) --settings" "details $(winpath in.mp4)" "defaults"; do
  # shellcheck disable=SC2086
  out=$(nodisplay $args)
  status=$?
  [ $status -eq 1 ] && grep -qF "no display available for" <<<"$out" || fail "no display, $args: exit $status, '$out'"
done
[ ! -e x.mp4 ] || fail "no display: --settings left x.mp4"
out=$(nodisplay encode "$(winpath in.wav)" -o "$(winpath headless.mp4)" --preset 6) && [ -s headless.mp4 ] ||
  fail "no display, --preset 6: $out"

# Installed, the host finds the plug-in in PREFIX\lib\quarn from any folder.
prefix=$work/prefix
cmake --install "$win" --prefix "$prefix" >/dev/null || fail "cmake --install"
mkdir elsewhere
version=$(cd elsewhere && env -u QUARN_PLUGIN wine "$prefix/bin/quarn-host.exe" --version | tr -d '\r')
grep -qF "$(winpath "$prefix/bin")\\..\\lib\\quarn\\aac.dll" <<<"$version" || fail "installed --version: $version"
(cd elsewhere && env -u QUARN_PLUGIN wine "$prefix/bin/quarn-host.exe" encode ..\\in.wav -o out.mp4 >/dev/null 2>&1) &&
  [ -s elsewhere/out.mp4 ] || fail "the installed host did not encode"

# A killed encode leaves its temporary folder; the next encode beside it removes it, but not
# the folder of one still running.
ffmpeg -v error -f lavfi -i "sine=frequency=440:duration=600:sample_rate=44100" -ac 2 -c:a pcm_s16le long.wav
mkdir killed
# Wine runs the program as this very process (it execs the loader in place).
wine "$win/quarn-host.exe" encode "$(winpath long.wav)" -o "$(winpath killed/long.mp4)" >/dev/null 2>&1 &
encoding=$!
for _ in $(seq 100); do [ -e killed/.quarn-* ] 2>/dev/null && break; sleep 0.1; done
leftover=$(ls -d killed/.quarn-* 2>/dev/null)
if [ -n "$leftover" ]; then
  wq encode "$(winpath in.wav)" -o "$(winpath killed/live.mp4)" >/dev/null || fail "encode beside a live encode"
  [ -d "$leftover" ] || fail "the folder of a live encode was removed"
  kill -9 $encoding
  wait $encoding
  [ -d "$leftover" ] || fail "the killed encode left no folder to clean"
  wq encode "$(winpath in.wav)" -o "$(winpath killed/after.mp4)" >/dev/null || fail "encode after the kill"
  [ -z "$(ls -A killed | grep -v -x -e live.mp4 -e after.mp4)" ] || fail "after the kill: $(ls -A killed)"
else
  fail "no temporary folder of the long encode appeared"
  kill -9 $encoding
fi

# A full disk: 64 KiB of tmpfs, too small for the decoded WAV file.
skipped=0
mkdir small
if mount -t tmpfs -o size=64k quarn-test "$work/small" 2>/dev/null; then
  trap 'umount "$work/small" 2>/dev/null' EXIT
  expect_failure "system error 112: disk full" small/x.wav decode "$(winpath in.mp4)" "$(winpath small/x.wav)"
  [ -z "$(ls -A small)" ] || fail "the full disk holds $(ls -A small)"
else
  echo "no right to mount a tmpfs: the full disk is not tried"
  skipped=1
fi

[ $failures -eq 0 ] || { echo "$failures checks failed" >&2; exit 1; }
[ $skipped -eq 0 ] || exit 77
echo "quarn-host.exe's files under Wine: Windows codes, installed layout, leftovers"
