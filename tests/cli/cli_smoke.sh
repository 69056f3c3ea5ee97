#!/usr/bin/env bash
# Drives orlyth-cli on a scratch home directory: add, list, show, search, links, rebuild-index, errors.
# Usage: cli_smoke.sh PATH_OF_ORLYTH_CLI SCRATCH_DIR
set -euo pipefail

cli=$1
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch"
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
  echo "  stdout: $(cat "$out")" >&2
  echo "  stderr: $(cat "$err")" >&2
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

# Help.
expect_ok --help
grep -q "Use it while Orlyth is closed" "$out" || fail "the help does not say what happens while the app is open"
for command in sets day show search add links rebuild-index people orgs children; do
  expect_ok "$command" --help
  grep -q "^Usage: orlyth-cli .*$command" "$out" || fail "$command --help shows no usage"
done

# Add and list.
expect_ok add note --title Hello
[ "$(lines)" -eq 1 ] || fail "add printed $(lines) lines"
grep -q '"_title":"Hello","_type":"note"' "$out" || fail "add did not print the note"
hello=$(id_of "$out")
cp "$out" "$scratch/hello.json"
[ -f "$docs/prod/records/default/records/note/$hello.dat" ] || fail "no entry file for the note"

expect_ok day
[ "$(lines)" -eq 1 ] && grep -q "\"_id\":\"$hello\"" "$out" || fail "day does not list the note"

expect_ok add task --title "Old task" --day 2024-05-01
task=$(id_of "$out")
expect_ok add person --first-name Ann --last-name Lee --day 2024-05-01
grep -q '"_title":"Lee, Ann"' "$out" || fail "the person's title is not made from the names"
person=$(id_of "$out")

expect_ok day 2024-05-01
[ "$(lines)" -eq 2 ] || fail "day 2024-05-01 listed $(lines) records"
[ "$(id_of "$out" | head -n 1)" = "$person" ] || fail "day does not list the newest record first"
expect_ok day
[ "$(lines)" -eq 1 ] || fail "today lists records of another day"

expect_ok show "$hello"
cmp -s "$out" "$scratch/hello.json" || fail "show does not print the stored form that add printed"

expect_ok search HEL
[ "$(cat "$out")" = "{\"id\":\"$hello\",\"title\":\"Hello\",\"type\":\"note\"}" ] || fail "search HEL"
expect_ok search hel --archived
[ "$(lines)" -eq 0 ] || fail "search --archived found active records"
expect_ok search ''
[ "$(lines)" -eq 3 ] || fail "an empty search listed $(lines) records"

expect_ok links "$hello"
[ "$(lines)" -eq 0 ] || fail "a record without links has links"

expect_ok sets
grep -q '"name":"Default".*"current":true' "$out" || fail "sets does not show the current record set"

# A copy of the record set, without its index, gets every record back from rebuild-index.
expect_ok --config copy sets
cp -r "$docs/prod/records/default/." "$docs/copy/records/default/"
expect_ok --config copy day 2024-05-01
[ "$(lines)" -eq 0 ] || fail "the copy has an index before the rebuild"
expect_ok --config copy rebuild-index
[ "$(cat "$out")" = '{"indexed":3}' ] || fail "rebuild-index did not index the three records"
expect_ok --config copy day 2024-05-01
[ "$(lines)" -eq 2 ] || fail "the rebuilt index lists $(lines) records of 2024-05-01"
for id in "$hello" "$task" "$person"; do
  expect_ok --config copy show "$id"
  grep -q "\"_id\":\"$id\"" "$out" || fail "the rebuilt index lost $id"
done
expect_ok --config copy show "$hello"
cmp -s "$out" "$scratch/hello.json" || fail "the rebuilt copy shows another stored form"

# Letter groups and children, as the people and organizations pages list them.
expect_ok add person --first-name Wei --last-name Zhang
zhang=$(id_of "$out")
expect_ok add person --first-name Ann --last-name young
young=$(id_of "$out")
expect_ok add person --first-name Nine --last-name 9ers
expect_ok add org --title Acme
acme=$(id_of "$out")
expect_ok add org --title "acme Labs"
labs=$(id_of "$out")
expect_ok people --group YZ
[ "$(id_of "$out" | tr '\n' ' ')" = "$young $zhang " ] || fail "people --group YZ does not list young, then Zhang"
expect_ok people --group yz
[ "$(lines)" -eq 2 ] || fail "the group label is not taken in lower case"
expect_ok people
[ "$(id_of "$out" | tr '\n' ' ')" = "$person $young $zhang " ] \
  || fail "people does not list every group in rail order without the title starting with a digit"
expect_ok orgs --group ABC
[ "$(id_of "$out" | tr '\n' ' ')" = "$acme $labs " ] || fail "orgs --group ABC is not oldest first"
expect_ok orgs --group DEF
[ "$(lines)" -eq 0 ] || fail "orgs --group DEF listed organizations"
expect_ok orgs
[ "$(lines)" -eq 2 ] || fail "orgs listed $(lines) organizations"
expect_ok children "$acme"
[ "$(lines)" -eq 0 ] || fail "an organization without children has children"

# Errors.
expect_status 2 frobnicate
expect_status 2
expect_status 2 add note
expect_status 2 add gadget --title X
expect_status 2 add person --title "Ann Lee"
expect_status 2 day 2024-13-45
expect_status 2 show
expect_status 2 search --nonsense x
expect_status 1 show no-such-id
grep -q "no-such-id" "$err" || fail "the error does not name the missing id"
expect_status 1 links no-such-id
expect_status 2 people --group ABCD
expect_status 2 orgs extra
expect_status 2 children
expect_status 1 children no-such-id

store_file=$docs/prod/records/default/store.json
printf '{"theme": ' >"$store_file"
expect_status 1 day
grep -q "$store_file" "$err" || fail "the error does not name the broken store.json"
[ "$(cat "$store_file")" = '{"theme": ' ] || fail "the broken store.json was overwritten"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "orlyth-cli smoke test passed"
