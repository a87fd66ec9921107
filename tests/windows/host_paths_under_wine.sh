#!/usr/bin/env bash
# Paths through quarn-host.exe under Wine against quarn-host on Linux: names with characters
# in and outside the code page, spaces, 250 characters, for encode, decode and -d; and a name
# longer than the system takes, refused before anything is written. Both hosts run the same
# table in folders of their own, which must end up holding the same names.
#   host_paths_under_wine.sh NATIVE_BUILD WINDOWS_BUILD WORK_DIR
# quarn-host-ansi.exe (no manifest: the legacy code page 1252) runs the cases its code page
# holds. Runs inside the test run's Wine session (scripts/wine-session).
set -uo pipefail
native=$1 win=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
export WINEPREFIX=$win/wine WINEDEBUG=-all
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
. "$here/wine_checks.sh"
ffmpeg -v error -f lavfi -i "sine=frequency=440:duration=1:sample_rate=44100" -ac 2 -c:a pcm_s16le tone.wav

long=$(printf 'd%.0s' $(seq 100))
# The table: a name for the case, and the file names it uses (input, output, decoded).
run_table() { # HOST_KIND FOLDER NAME...
  local kind=$1 root=$2
  shift 2
  mkdir -p "$root/$long"
  # Every case: encode, decode it back, encode into a folder with -d.
  for name in "$@"; do
    local dir=$root
    [ "$name" = long ] && dir=$root/$long
    local stem=$name
    # 250 characters in all for the output on Linux (two more with the drive on Windows).
    [ "$name" = long ] && stem=$(printf 'f%.0s' $(seq $((250 - ${#dir} - 5))))
    mkdir -p "$dir/out $name"
    cp tone.wav "$dir/$stem.wav"
    local status
    host "$kind" encode "$(p "$kind" "$dir/$stem.wav")" -o "$(p "$kind" "$dir/$stem.mp4")" >/dev/null 2>&1
    status=$?
    host "$kind" decode "$(p "$kind" "$dir/$stem.mp4")" "$(p "$kind" "$dir/$stem back.wav")" >/dev/null 2>&1
    status="$status $?"
    host "$kind" encode "$(p "$kind" "$dir/$stem.wav")" -d "$(p "$kind" "$dir/out $name")" >/dev/null 2>&1
    echo "$name: $status $?"
  done
  # Too long: refused with the limit named, and nothing at the output.
  local toolong
  toolong=$(printf 'g%.0s' $(seq 250))
  host "$kind" encode "$(p "$kind" "$root/tone.wav")" -o "$(p "$kind" "$root/$toolong.mp4")" 2>&1 | tr -d '\r' |
    sed -e 's/^.*: its name/its name/'
  echo "status ${PIPESTATUS[0]}"
}
host() { # KIND ARGS...
  local kind=$1
  shift
  case $kind in
    linux) QUARN_REGISTRY_DIR=$work/registry "$native/quarn-host" "$@" ;;
    *) wine "$win/$kind" "$@" ;;
  esac
}
p() { if [ "$1" = linux ]; then printf '%s' "$2"; else winpath "$2"; fi; }
listing() { (cd "$1" && find . | LC_ALL=C sort); }

cases=("café" "with spaces" long)
# Folders of one length, so that the long names are the same in all.
for exe in quarn-host.exe quarn-host-ansi.exe; do
  table=("${cases[@]}")
  # Characters outside code page 1252 reach a program only in its UTF-8 form.
  [ $exe = quarn-host.exe ] && table+=("日本語")
  rm -rf lin win
  mkdir lin win
  cp tone.wav lin/ && cp tone.wav win/
  expected=$(run_table linux "$work/lin" "${table[@]}")
  got=$(run_table "$exe" "$work/win" "${table[@]}")
  echo "$exe:"; echo "$got"
  [ "$got" = "$expected" ] || fail "$exe: results differ from Linux's:"$'\n'"$got"$'\n'"Linux:"$'\n'"$expected"
  grep -q "^its name is 254 characters, more than the 244 .*(the system takes 255" <<<"$got" ||
    fail "$exe: the too long name: $got"
  grep -q ': 0 0 0$' <<<"$got" || fail "$exe: no case passed: $got"
  [ -z "$(grep -v ': 0 0 0$' <<<"$got" | grep -v -e '^its name' -e '^status 1$')" ] || fail "$exe: $got"
  [ "$(listing win)" = "$(listing lin)" ] ||
    fail "$exe: the files differ from Linux's: $(diff <(listing lin) <(listing win) | head -20)"
done
[ $failures -eq 0 ] || exit 1
echo "paths through quarn-host.exe and quarn-host-ansi.exe as through quarn-host"
