#!/usr/bin/env bash
# The layer check on small trees of its own: a tree that keeps the table passes, and each kind
# of wrong include fails it with a message that names the file.
set -euo pipefail
check=$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-layers
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
failures=0

put() {  # put FILE LINE...: writes the lines into the tree's FILE
  local file=$tree/$1
  shift
  mkdir -p "$(dirname "$file")"
  printf '%s\n' "$@" >"$file"
}

put platform/files.h '#include <cstdint>'
put platform/files_linux.cpp '#include "platform/files.h"' '#include <unistd.h>' '#include <sys/stat.h>'
put platform/files_win32.cpp '#include "platform/files.h"' '#include <windows.h>'
put platform/win32.h '#include <windows.h>'
put ui/fltk_backend.cpp '#include "platform/files.h"' '#include <FL/Fl.H>'
put ui/backend_win32.cpp '#include "platform/win32.h"' '#include <windows.h>'
put mp4/writer.cpp '#include "mp4/writer.h"' '#include "platform/files.h"' '#include <vector>'
put import/decoder.cpp '#include "mp4/writer.h"' '#include <neaacdec.h>'
put export/encoder.cpp '#include "settings/encoder_settings.h"' '#include "aacenc/aacenc32.h"'
put frame/exports.cpp '#include "import/decoder.h"' '#include "export/encoder.h"'
put host/session/session.cpp '#include "contract/interfaces.h"' '#include <dlfcn.h>'
put host/cli/main.cpp '#include "host/session/session.h"' '#include <dlfcn.h>' '#include <sndfile.h>'
put tests/mp4/writer_test.cpp '#include "export/encoder.h"' '#include <unistd.h>'

expect() {  # expect pass|fail [TEXT]: runs the check on the tree (and its links, when given)
  local want=$1 text=${2:-} out rc=0
  out=$("$check" "$tree" ${links:+--links "$links"} 2>&1) || rc=$?
  if [ "$want" = pass ] && [ "$rc" -ne 0 ]; then
    echo "FAIL: expected the tree to pass:"; echo "$out"; failures=$((failures + 1))
  elif [ "$want" = fail ] && { [ "$rc" -eq 0 ] || ! grep -qF -- "$text" <<<"$out"; }; then
    echo "FAIL: expected a failure naming '$text', got rc=$rc:"; echo "$out"; failures=$((failures + 1))
  fi
}

# wrong FILE LINE TEXT: the tree with FILE holding LINE fails, naming TEXT; then FILE goes.
wrong() {
  put "$1" "$2"
  expect fail "$3"
  rm "$tree/$1"
}

expect pass
wrong mp4/up.cpp '#include "export/encoder.h"' 'mp4/up.cpp:1: mp4/ may not include export/encoder.h'
wrong import/sideways.cpp '#include "export/encoder.h"' 'import/sideways.cpp:1: import/ may not include'
wrong platform/up.h '#include "ui/window.h"' 'platform/up.h:1: platform/ may not include ui/window.h'
wrong settings/posix.cpp '#  include <unistd.h>' 'settings/posix.cpp:1: <unistd.h> (system)'
wrong platform/files.cpp '#include <fcntl.h>' 'platform/files.cpp:1: <fcntl.h> (system)'
wrong ui/dialog.cpp '#include <FL/Fl_Box.H>' 'ui/dialog.cpp:1: <FL/Fl_Box.H>'
wrong mp4/windows.cpp '#include <windows.h>' 'mp4/windows.cpp:1: <windows.h>'
wrong export/faad.cpp '#include <neaacdec.h>' 'export/faad.cpp:1: <neaacdec.h> (faad2)'
wrong mp4/relative.cpp '#include "../export/encoder.h"' 'mp4/relative.cpp:1: "../export/encoder.h"'
wrong newfolder/x.cpp '#include "mp4/writer.h"' 'folder newfolder/ has no row'
# A subfolder with a row of its own is a layer: the host library may not include the program.
wrong host/session/up.cpp '#include "host/cli/commands.h"' 'host/session/up.cpp:1: host/session/ may not include'
expect pass

# The links between targets as the build writes them: down the table passes; a link up, one
# sideways and one from a folder without a row fail, naming the target.
links=$tree/layer-links.txt
good='frame quarn-frame import quarn-import
import quarn-import mp4 mp4
export quarn-export settings quarn-settings
host/cli quarn-host-commands host/session quarn-host-lib
mp4 mp4 platform quarn-platform'
printf '%s\n' "$good" >"$links"
expect pass
for line in 'mp4 mp4 export quarn-export:mp4 (mp4/) may not link quarn-export' \
  'import quarn-import export quarn-export:quarn-import (import/) may not link quarn-export' \
  'host/session quarn-host-lib host/cli quarn-host-commands:quarn-host-lib (host/session/) may not link quarn-host-commands' \
  'newfolder x mp4 mp4:target x of folder newfolder/'; do
  printf '%s\n%s\n' "$good" "${line%%:*}" >"$links"
  expect fail "${line#*:}"
done
: >"$links"
expect fail 'no links in'

[ "$failures" -eq 0 ] && echo "check-layers: all cases as expected"
exit "$failures"
