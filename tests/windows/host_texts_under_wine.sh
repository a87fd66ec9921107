#!/usr/bin/env bash
# Tag texts through quarn-host.exe under Wine, read back on the Linux side by AtomicParsley:
#   host_texts_under_wine.sh WINDOWS_BUILD WORK_DIR
# quarn-host.exe asks for UTF-8 as its code page in its manifest: every character arrives.
# quarn-host-ansi.exe is the same program without the manifest, so Wine's code page of the
# locale (1252 for C.UTF-8) is in force: a tag 1252 cannot hold stops the encode unless
# --lossy-tags. Runs inside the test run's Wine session (scripts/wine-session).
set -uo pipefail
win=$1 work=$2
export WINEPREFIX=$win/wine WINEDEBUG=-all LC_ALL=C.UTF-8
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
. "$(dirname "$0")/wine_checks.sh"
run() { local exe=$1; shift; QUARN_HOST_VENDOR=QuarnTexts$$ wine "$win/$exe" "$@" 2>&1 | tr -d '\r'; }
tag() { AtomicParsley "$1" -t | tr -d '\r' | sed -n "s/^.*Atom \"$2\" contains: //p"; }

title='Café Zürich' artist='東京の夜' album='Москва' genre='🎷 Jazz'
ffmpeg -v error -f lavfi -i "sine=frequency=440:duration=1:sample_rate=44100" -c:a pcm_s16le \
  -metadata artist="$artist" in.wav

out=$(run quarn-host.exe encode "$(winpath in.wav)" -o "$(winpath utf8.mp4)" --title "$title" --album "$album" \
  --genre "$genre") || fail "encode with the UTF-8 code page: $out"
[ "$(tag utf8.mp4 '©nam')" = "$title" ] || fail "title through UTF-8: $(tag utf8.mp4 '©nam')"
[ "$(tag utf8.mp4 '©ART')" = "$artist" ] || fail "the file's artist through UTF-8: $(tag utf8.mp4 '©ART')"
[ "$(tag utf8.mp4 '©alb')" = "$album" ] || fail "album through UTF-8: $(tag utf8.mp4 '©alb')"
[ "$(tag utf8.mp4 '©gen')" = "$genre" ] || fail "genre through UTF-8: $(tag utf8.mp4 '©gen')"
run quarn-host.exe info "$(winpath utf8.mp4)" | grep -qx "  artist: *$artist" || fail "info does not print the artist"

out=$(run quarn-host-ansi.exe encode "$(winpath in.wav)" -o "$(winpath ansi.mp4)" --title "$title")
status=$?
[ $status = 0 ] && fail "a tag 1252 cannot hold was not refused: $out"
grep -q "the artist tag \"$artist\" has characters that code page 1252 cannot hold: $artist" <<<"$out" ||
  fail "no warning naming the artist tag: $out"
[ -e ansi.mp4 ] && fail "the refused encode wrote ansi.mp4"
out=$(run quarn-host-ansi.exe encode "$(winpath in.wav)" -o "$(winpath ansi.mp4)" --title "$title" --lossy-tags) ||
  fail "encode with --lossy-tags: $out"
[ "$(tag ansi.mp4 '©nam')" = "$title" ] || fail "title through 1252: $(tag ansi.mp4 '©nam')"
[ "$(tag ansi.mp4 '©ART')" = "????" ] || fail "the lossy artist through 1252: $(tag ansi.mp4 '©ART')"

# Paths: every character under UTF-8; under 1252 what it holds, and a name it cannot hold is
# refused, naming the characters, before anything is written.
cp in.wav "in Café 東京.wav"
run quarn-host.exe encode "$(winpath "in Café 東京.wav")" -o "$(winpath "Москва 🎷.mp4")" >/dev/null ||
  fail "encode between paths of every script under UTF-8"
[ -f "Москва 🎷.mp4" ] || fail "no file Москва 🎷.mp4"
run quarn-host.exe info "$(winpath "Москва 🎷.mp4")" | grep -q "artist: *$artist" || fail "info on a path of every script"
run quarn-host.exe decode "$(winpath "Москва 🎷.mp4")" "$(winpath "Zürich 🎷.wav")" >/dev/null &&
  [ -f "Zürich 🎷.wav" ] || fail "decode to a path of every script under UTF-8"
run quarn-host-ansi.exe encode "$(winpath in.wav)" -o "$(winpath Zürich.mp4)" --lossy-tags >/dev/null &&
  [ -f Zürich.mp4 ] || fail "a path that 1252 holds"
out=$(run quarn-host-ansi.exe encode "$(winpath in.wav)" -o "$(winpath Мир.mp4)" --lossy-tags)
[ $? = 1 ] && grep -q "has characters that code page 1252 cannot hold: Мир" <<<"$out" && [ ! -e Мир.mp4 ] ||
  fail "a path that 1252 cannot hold: $out"
# A tag given on the command line is read wide, so the characters 1252 lacks are named too.
out=$(run quarn-host-ansi.exe encode "$(winpath in.wav)" -o "$(winpath given.mp4)" --title "Café Мир" --artist=A)
[ $? = 1 ] && grep -q 'the title tag "Café Мир" has characters that code page 1252 cannot hold: Мир' <<<"$out" ||
  fail "a given title 1252 cannot hold: $out"
exit $((failures > 0))
