#!/usr/bin/env bash
# One window per configuration: a second start on the same configuration brings the open window to
# the front and ends with status 0; another configuration gets a window of its own; the window
# refuses commands it does not know; orlyth-cli rebuild-index hands the rebuild to the open window,
# whose index database is never deleted under it; a socket left by a killed window does not block
# the next start.
# Usage: app_one_window.sh PATH_OF_ORLYTH PATH_OF_ORLYTH_CLI SCRATCH_DIR
set -uo pipefail
app=$1
cli=$2
scratch=$3
rm -rf "$scratch" && mkdir -p "$scratch"
export HOME=$scratch XDG_CONFIG_HOME=$scratch/.config XDG_RUNTIME_DIR=$scratch/runtime
unset XDG_DOCUMENTS_DIR XDG_DATA_HOME
mkdir -m 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
prod=$scratch/Documents/prod
log=$prod/orlyth.log
out=$scratch/out
err=$scratch/err
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
windows=()
cleanup() {
  for pid in "${windows[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

# wait_for COMMAND...: true once the command succeeds, false when it never did within two minutes
# (sanitizer builds start slowly).
wait_for() {
  for _ in $(seq 1200); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
count() {
  local n
  n=$(grep -c -- "$1" "$2" 2>/dev/null)
  echo "${n:-0}"
}
serving_times() { [ "$(count 'Serving later starts on this configuration' "$1")" -ge "$2" ]; }
# start_window [CONFIGURATION]: a window in the background; its pid in $window.
start_window() {
  "$app" "$@" >>"$scratch/windows.out" 2>&1 &
  window=$!
  windows+=("$window")
}
index_files_open() { ls -l "/proc/$1/fd" 2>/dev/null | grep -F "$prod/indexes/"; }

# Records to rebuild from, written before any window is open.
"$cli" add note --title Harbour --day 2024-04-02 >/dev/null || fail "cannot add a note"
"$cli" add task --title Survey --day 2024-04-02 >/dev/null || fail "cannot add a task"

start_window
first=$window
wait_for serving_times "$log" 1 || fail "the first window never started serving"
socket=$(sed -n 's/.*Serving later starts on this configuration at //p' "$log" | head -n 1)
[ -S "$socket" ] || fail "the window serves on no socket: '$socket'"

# A second start on the same configuration.
loads=$(count 'Config file path' "$log")
timeout 120 "$app" >>"$scratch/second.out" 2>&1
status=$?
[ $status -eq 0 ] || fail "the second start exited with $status"
kill -0 "$first" 2>/dev/null || fail "the first window ended"
wait_for grep -q 'Brought to the front by another start' "$log" || fail "the first window was not brought to the front"
[ "$(count 'Config file path' "$log")" -eq "$loads" ] || fail "the second start loaded the configuration"

# Another configuration is another window.
start_window other
wait_for serving_times "$scratch/Documents/other/orlyth.log" 1 || fail "the window on another configuration never served"
kill -0 "$window" 2>/dev/null || fail "the window on another configuration ended"
kill -TERM "$window"
wait "$window"

# Only the protocol's commands are served.
if command -v python3 >/dev/null; then
  answer=$(python3 - "$socket" <<'PYTHON'
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.settimeout(60)
s.connect(sys.argv[1])
s.sendall(b"rm -rf ~\n")
data = b""
while chunk := s.recv(256):
    data += chunk
print(data.decode(), end="")
PYTHON
)
  [ "$answer" = 'error unknown command' ] || fail "an unknown command was answered with: $answer"
  kill -0 "$first" 2>/dev/null || fail "an unknown command ended the window"
fi

# orlyth-cli rebuild-index beside the window.
index_files_open "$first" | grep -q '\.db$' || fail "the window has no index database open"
timeout 300 "$cli" rebuild-index >"$out" 2>"$err"
status=$?
[ $status -eq 0 ] || fail "rebuild-index beside the window exited with $status: $(cat "$err")"
[ "$(cat "$out")" = '{"indexed":2}' ] || fail "rebuild-index printed: $(cat "$out")"
grep -q 'Orlyth is open on this configuration; it is rebuilding the index' "$err" \
  || fail "rebuild-index did not say the window rebuilds: $(cat "$err")"
grep -q 'Index rebuild asked for by another program' "$log" || fail "the window was not asked to rebuild"
grep -q 'Index rebuilt with 2 records' "$log" || fail "the window did not rebuild its index"
! index_files_open "$first" | grep -q '(deleted)' || fail "the window's index database was deleted under it"
index_files_open "$first" | grep -q '\.db$' || fail "the window has no index database open after the rebuild"
"$cli" day 2024-04-02 >"$out" 2>"$err" || fail "day after the rebuild failed: $(cat "$err")"
[ "$(wc -l <"$out")" -eq 2 ] || fail "the rebuilt index lists $(wc -l <"$out") records of the day"
kill -0 "$first" 2>/dev/null || fail "the window ended during the rebuild"

# A window killed without closing leaves its socket; the next start is not blocked by it.
kill -KILL "$first"
wait "$first" 2>/dev/null
[ -S "$socket" ] || fail "the killed window left no socket, so the next check proves nothing"
start_window
wait_for serving_times "$log" 2 || fail "the start after a killed window did not serve"
timeout 120 "$app" >>"$scratch/second.out" 2>&1
status=$?
[ $status -eq 0 ] || fail "a start beside the new window exited with $status"
kill -0 "$window" 2>/dev/null || fail "the new window ended"
kill -TERM "$window"
wait "$window"
[ ! -e "$socket" ] || fail "the closed window left its socket"

[ $failures -eq 0 ] && echo "all one-window checks passed"
exit $failures
