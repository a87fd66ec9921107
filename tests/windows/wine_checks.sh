# Sourced by the scripts that check quarn-host.exe under Wine: failures are counted, not fatal,
# so that one run reports them all.
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# Windows paths on Wine's drive of the Linux root.
winpath() { printf 'Z:%s' "$(realpath -m "$1" | tr / '\\')"; }
