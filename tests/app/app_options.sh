#!/usr/bin/env bash
# The app answers --help and --version without a display and without making a configuration,
# and refuses any other option instead of taking it for a configuration name.
set -uo pipefail
app="$1"
home="$2"
rm -rf "$home" && mkdir -p "$home"
export HOME="$home" XDG_DOCUMENTS_DIR="$home/Documents" XDG_CONFIG_HOME="$home/.config"
unset DISPLAY
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for option in --help -h; do
  out="$("$app" "$option")"; status=$?
  [ $status -eq 0 ] || fail "$option exits $status"
  grep -q '^Usage: orlyth \[CONFIGURATION\]' <<<"$out" || fail "$option prints no usage: $out"
done
for option in --version -v; do
  out="$("$app" "$option")"; status=$?
  [ $status -eq 0 ] || fail "$option exits $status"
  grep -Eq '^orlyth [0-9]+\.[0-9]+\.[0-9]+$' <<<"$out" || fail "$option prints no version: $out"
done
err="$(QT_QPA_PLATFORM=offscreen "$app" --bogus 2>&1 >/dev/null)"; status=$?
[ $status -eq 2 ] || fail "--bogus exits $status"
grep -q 'unknown option --bogus' <<<"$err" || fail "--bogus is not named: $err"

if [ -n "$(find "$home" -mindepth 1 -print -quit)" ]; then
  fail "options created files: $(find "$home" -mindepth 1)"
fi
[ $failures -eq 0 ] && echo "all app option checks passed"
exit $failures
