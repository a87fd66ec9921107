#!/usr/bin/env bash
# quarn-host.exe with aac.dll under Wine, next to quarn-host with aac.so on Linux:
#   host_under_wine.sh NATIVE_BUILD WINDOWS_BUILD WORK_DIR
# Both export the same WAV files and import the results; the files must be the same bytes (but
# for the times of creation) and decode to the same PCM. The oracles (ffprobe, faad) look at
# the Windows files from the Linux side. Then the defaults in Wine's registry, the tool tag's
# version and bad input. Runs inside the test run's Wine session (scripts/wine-session).
set -uo pipefail
native=$1 win=$2 work=$3
export WINEPREFIX=$win/wine WINEDEBUG=-all
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
. "$(dirname "$0")/wine_checks.sh"
# The Windows host (its output without the console's carriage returns), and the Linux one
# with a registry of its own, so both start from the built-in defaults.
vendor=QuarnTest$$
wq() { QUARN_HOST_VENDOR=$vendor QUARN_HOST_PRODUCT=Wine wine "$win/quarn-host.exe" "$@" | tr -d '\r'; }
lq() { QUARN_REGISTRY_DIR=$work/linux-registry QUARN_HOST_VENDOR=$vendor QUARN_HOST_PRODUCT=Linux "$native/quarn-host" "$@"; }
key="HKCU\\Software\\$vendor\\Wine\\MPEG-4 Advanced Audio Coding (AAC)"

# Same size, and every differing byte inside the creation and modification times of the
# movie, track and media headers (at the offsets the dump shows).
same_but_times() {
  local a=$1 b=$2
  [ "$(stat -c %s "$a")" = "$(stat -c %s "$b")" ] || { fail "$a and $b differ in size"; return; }
  local ranges
  ranges=$("$native/quarn-host" dump "$a" | awk '$1 ~ /^(mvhd|tkhd|mdhd)$/ {
      sub("@", "", $2); n = ($5 == "v1") ? 16 : 8; print $2 + 13, $2 + 12 + n }')
  # cmp's own status says only that the files differ: the ranges decide.
  { cmp -l "$a" "$b" || true; } | awk -v ranges="$ranges" '
    BEGIN { n = split(ranges, r, "[ \n]") }
    { ok = 0; for (i = 1; i < n; i += 2) if ($1 >= r[i] && $1 <= r[i + 1]) ok = 1
      if (!ok) { print "byte " $1 " differs outside the header times" > "/dev/stderr"; bad = 1; exit } }
    END { exit bad }' || fail "$a and $b differ in more than their times"
}
pcm_md5() { ffmpeg -v error -i "$1" -f s16le - | md5sum | cut -d' ' -f1; }

# Sources: a stereo tone, a mono one at 48 kHz whose title is in its LIST INFO chunk, and 5.1
# with a tone of its own in each channel (decoded into the extensible WAV format).
ffmpeg -v error -f lavfi -i "sine=frequency=440:duration=3:sample_rate=44100" -ac 2 -c:a pcm_s16le stereo.wav
ffmpeg -v error -f lavfi -i "sine=frequency=1000:duration=2:sample_rate=48000" -c:a pcm_s16le \
  -metadata title="Mono Tone" -metadata artist="Wine" mono.wav
ffmpeg -v error -f lavfi -i "aevalsrc='0.3*sin(2*PI*300*t)|0.3*sin(2*PI*500*t)|0.3*sin(2*PI*700*t)|0.3*sin(2*PI*80*t)|0.3*sin(2*PI*1100*t)|0.3*sin(2*PI*1300*t)':s=48000:d=2:c=5.1" \
  -c:a pcm_s16le six.wav
wine reg delete "$key" /f >/dev/null 2>&1

for name in stereo mono six; do
  mkdir -p win linux
  told=$(wq encode -v "$(winpath $name.wav)" -o "$(winpath win/$name.mp4)") || fail "encode $name under Wine"
  sleep 1  # the header times differ, so the comparison below is seen to allow for them
  told_linux=$(lq encode -v $name.wav -o linux/$name.mp4) || fail "encode $name on Linux"
  # What each host says the export was made with (the quality level's name included).
  [ "${told#*.mp4: }" = "${told_linux#*.mp4: }" ] || fail "encode $name told '$told' under Wine, '$told_linux' on Linux"
  [ -f win/$name.mp4 ] && [ -f linux/$name.mp4 ] || continue
  same_but_times win/$name.mp4 linux/$name.mp4
  # Each host decodes the other's file.
  wq decode "$(winpath linux/$name.mp4)" "$(winpath win/$name.wav)" >/dev/null || fail "decode $name under Wine"
  lq decode win/$name.mp4 linux/$name.wav >/dev/null || fail "decode $name on Linux"
  [ "$(pcm_md5 win/$name.wav)" = "$(pcm_md5 linux/$name.wav)" ] || fail "$name decodes to other PCM under Wine"
  [ "$(ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,channel_layout -of csv=p=0 win/$name.wav)" = \
    "$(ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,channel_layout -of csv=p=0 linux/$name.wav)" ] ||
    fail "the WAV file written under Wine has another format than the one written on Linux"
  # What the reader reports, and the box tree, are the same through both.
  diff <(wq info "$(winpath win/$name.mp4)" | tail -n +2) <(lq info linux/$name.mp4 | tail -n +2) >&2 ||
    fail "info of $name differs"
  diff <(wq dump "$(winpath win/$name.mp4)") <("$native/quarn-host" dump win/$name.mp4) >&2 || fail "dump of $name differs"
  # The oracles on the Windows file.
  [ -z "$(ffprobe -v warning -show_packets -show_streams -show_format win/$name.mp4 2>&1 >/dev/null)" ] ||
    fail "ffprobe reports problems in win/$name.mp4"
  faad -q -o win/$name-faad.wav win/$name.mp4 >/dev/null 2>&1 || fail "faad cannot decode win/$name.mp4"
done
wq info "$(winpath win/mono.mp4)" | grep -q "title: *Mono Tone" || fail "the WAV file's title did not reach the MP4 file"
# The texts the host takes from the settings dialog in the loaded plug-in: the same lists, and
# the same stored defaults with their meanings (but for the registry key in the first line).
diff <(wq encode --list-presets) <(lq encode --list-presets) >&2 || fail "--list-presets differs"
diff <(wq defaults --show | tail -n +2) <(lq defaults --show | tail -n +2) >&2 || fail "defaults --show differs"

# The tool tag carries the file version stamped into aacenc32.dll.
stamped=$(strings -el "$win/aacenc32.dll" | grep -A1 -x FileVersion | tail -n 1)
[ -n "$stamped" ] || fail "no FileVersion in aacenc32.dll"
"$native/quarn-host" dump win/stereo.mp4 | grep -q "value=\"Quarn AAC Codec $stamped\"" ||
  fail "the tool tag does not carry aacenc32.dll's version $stamped"

# Defaults in Wine's registry: the first export's Exit wrote all ten values; changed values are
# read by the next process and survive its Exit; a short text value is taken bytewise, a longer
# one leaves the built-in default.
[ "$(wine reg query "$key" | tr -d '\r' | grep -c REG_DWORD)" = 10 ] || fail "Exit did not store the ten defaults"
wine reg add "$key" /v DefBitRate /t REG_DWORD /d 96 /f >/dev/null
wine reg add "$key" /v DefVbrMode /t REG_DWORD /d 0 /f >/dev/null
wine reg add "$key" /v DefAacProfile /t REG_DWORD /d 4 /f >/dev/null
wq encode "$(winpath stereo.wav)" -o "$(winpath win/stored.mp4)" >/dev/null || fail "encode with stored defaults"
wq defaults --show | grep -q "DefBitRate *96 " || fail "DefBitRate 96 did not survive a process"
[ "$(ffprobe -v error -select_streams a -show_entries stream=profile -of csv=p=0 win/stored.mp4)" = LC ] ||
  fail "the stored LC profile was not used"
rate=$(ffprobe -v error -select_streams a -show_entries stream=bit_rate -of csv=p=0 win/stored.mp4)
[ "${rate:-0}" -gt 88000 ] && [ "${rate:-0}" -lt 104000 ] || fail "the stored 96 kbit/s gave $rate bit/s"
wine reg add "$key" /v DefBitRate /t REG_SZ /d abc /f >/dev/null
wq defaults --show | grep -q "DefBitRate *6513249 " || fail "a three-letter text was not taken bytewise"
wine reg add "$key" /v DefBitRate /t REG_SZ /d abcdefgh /f >/dev/null
wq encode "$(winpath stereo.wav)" -o "$(winpath win/long-text.mp4)" >/dev/null || fail "encode over a long text value"
wq defaults --show | grep -q "DefBitRate *64 " || fail "a long text value did not leave the built-in 64 kbit/s"
wine reg delete "HKCU\\Software\\$vendor" /f >/dev/null 2>&1

# Pipelines: standard input into encode gives the file's export, decode into standard output
# the file's PCM (streamed WAV into a pipe).
cat stereo.wav | wq encode - -o "$(winpath win/piped.mp4)" >/dev/null || fail "encode from standard input under Wine"
[ -f win/piped.mp4 ] && same_but_times win/piped.mp4 win/stereo.mp4
[ "$(wine "$win/quarn-host.exe" decode "$(winpath win/six.mp4)" - | ffmpeg -v error -i - -f s16le - | md5sum | cut -d' ' -f1)" = \
  "$(pcm_md5 win/six.wav)" ] || fail "decode into standard output under Wine gives other PCM"

# Bad input: a clear failure, no file left behind.
out=$(wq encode "$(winpath missing.wav)" -o "$(winpath win/missing.mp4)" 2>&1)
[ $? -eq 1 ] && grep -q "system error 2" <<<"$out" || fail "a missing input: $out"
out=$(wq encode "$(winpath win/stereo.mp4)" -o "$(winpath win/not-wav.mp4)" 2>&1)
[ $? -eq 1 ] && [ ! -e win/not-wav.mp4 ] || fail "an MP4 file as PCM input: $out"

[ $failures -eq 0 ] || { echo "$failures checks failed" >&2; exit 1; }
echo "quarn-host.exe under Wine agrees with quarn-host on Linux"
