# Shared by the orlyth-cli tests: a scratch home that is removed on exit, and checks that run the
# program and count failures. Source it with the program's path and the scratch directory as $1 and $2.
cli=$1
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch"
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch
export XDG_CONFIG_HOME=$scratch/.config
unset XDG_DOCUMENTS_DIR XDG_DATA_HOME
docs=$scratch/Documents

out=$scratch/out
err=$scratch/err
status=0
failures=0

fail() {
  echo "FAIL: $*" >&2
  echo "  stdout: $(head -c 2000 "$out")" >&2
  echo "  stderr: $(head -c 2000 "$err")" >&2
  failures=$((failures + 1))
}

# run ARGS...: runs the program, keeping its output in $out and $err and its exit status in $status.
run() {
  set +e
  "$cli" "$@" >"$out" 2>"$err"
  status=$?
  set -e
}

expect_ok() {
  run "$@"
  [ "$status" -eq 0 ] || fail "orlyth-cli $* exited with $status"
}

expect_status() {
  local wanted=$1
  shift
  run "$@"
  [ "$status" -eq "$wanted" ] || fail "orlyth-cli $* exited with $status, expected $wanted"
  [ -s "$err" ] || fail "orlyth-cli $* printed no error"
  [ ! -s "$out" ] || fail "orlyth-cli $* printed results despite the error"
}

lines() { wc -l <"$out" | tr -d ' '; }
id_of() { sed -n 's/^{"_id":"\([^"]*\)".*/\1/p' "$1"; }

# finish: ends the test with the count of failed checks.
finish() {
  if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "$1"
}
