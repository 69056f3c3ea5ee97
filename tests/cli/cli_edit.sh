#!/usr/bin/env bash
# orlyth-cli edit on a scratch home directory: what it changes, what it prints and saves, and the
# edits it refuses without writing anything.
# Usage: cli_edit.sh PATH_OF_ORLYTH_CLI SCRATCH_DIR
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/cli_helpers.sh"

records=$docs/prod/records/default/records
day=2024-04-02

expect_ok add task --title "Write report" --day $day
task=$(id_of "$out")
expect_ok add person --first-name Ann --last-name Lee --day $day
person=$(id_of "$out")

# edit_ok ID ARGS... -- GREP...: the edit succeeds, prints one stored form holding every GREP text,
# and show prints the same form afterwards.
edit_ok() {
  local id=$1
  shift
  local args=()
  while [ "$1" != "--" ]; do
    args+=("$1")
    shift
  done
  shift
  expect_ok edit "$id" "${args[@]}"
  [ "$(lines)" -eq 1 ] || fail "edit ${args[*]} printed $(lines) lines"
  for wanted in "$@"; do
    grep -qF "$wanted" "$out" || fail "edit ${args[*]} does not print $wanted"
  done
  cp "$out" "$scratch/edited.json"
  expect_ok show "$id"
  cmp -s "$out" "$scratch/edited.json" || fail "show after edit ${args[*]} prints another form"
}

edit_ok "$task" --title "Final report" -- '"_title":"Final report"'
expect_ok search "final"
grep -q "\"id\":\"$task\"" "$out" || fail "the index does not have the new title"

updated() { sed -n 's/.*"_lastUpdateDate":\([0-9]*\).*/\1/p' "$1"; }
first_update=$(updated "$scratch/edited.json")
edit_ok "$task" --set completed=true --set priority=1 --set "description=a = b, ünïcode" -- \
  '"completed":true' '"priority":1' '"description":"a = b, ünïcode"' '"_title":"Final report"'
edit_ok "$task" --set=estimatedDurationDays=3 -- '"estimatedDurationDays":3'
[ "$(updated "$out")" -gt "$first_update" ] || fail "the edit did not update the last update date"

edit_ok "$task" --archive -- '"_active":0'
expect_ok day $day
[ "$(id_of "$out")" = "$person" ] || fail "an archived task is still listed"
expect_ok search "final" --archived
grep -q "\"id\":\"$task\"" "$out" || fail "the archived task is not found among the archived"
edit_ok "$task" --restore -- '"_active":1'

# A due date is a day; empty clears it.
edit_ok "$task" --set dueDate=2024-05-01 -- '"dueDate":"2024-05-01T00:00:00.000"'
edit_ok "$task" --set dueDate= -- '"dueDate":null'

# Notes: plain text becomes a notes document holding it; notes-json takes a document as it is.
edit_ok "$task" --set 'notes=Call Ann "soon"' -- '"notes":"[{\"insert\":\"Call Ann \\\"soon\\\"\\n\"}]"'
edit_ok "$task" --set 'notes-json=[{"insert":"Bold","attributes":{"bold":true}},{"insert":"\n"}]' -- \
  '"notes":"[{\"insert\":\"Bold\",\"attributes\":{\"bold\":true}},{\"insert\":\"\\n\"}]"'

# A person's title follows the names, as in the app.
edit_ok "$person" --set lastName=Young -- '"_title":"Young, Ann"' '"lastName":"Young"'
edit_ok "$person" --set email=ann@example.org -- '"_title":"Young, Ann"' '"email":"ann@example.org"'

# Refused edits print a reason and leave the entry file and the index as they were.
task_file=$records/task/$task.dat
cp "$task_file" "$scratch/task.dat"
expect_ok show "$task"
cp "$out" "$scratch/task.json"
refused=(
  "unknown field|--set colour=red|no field colour"
  "common member|--set _id=x|_id belongs to every record"
  "title via set|--set _title=x|_title belongs to every record"
  "not a number|--set priority=high|priority holds a whole number"
  "not a whole number|--set priority=1.5|priority holds a whole number"
  "not a boolean|--set completed=yes|completed holds true or false"
  "date format|--set dueDate=05/01/2024|dueDate holds a day as YYYY-MM-DD"
  "date out of range|--set dueDate=1999-12-31|dueDate is a day from 2000-01-01 to 2100-01-01"
  "priority above|--set priority=4|priority is 1 (High), 2 (Medium) or 3 (Low)"
  "priority below|--set priority=-5|priority is 1 (High), 2 (Medium) or 3 (Low)"
  "priority zero|--set priority=0|priority is 1 (High), 2 (Medium) or 3 (Low)"
  "negative duration|--set estimatedDurationDays=-100|estimatedDurationDays is a whole number of days from 0 to 36500"
  "duration too long|--set estimatedDurationDays=36501|estimatedDurationDays is a whole number of days from 0"
  "notes document that does not parse|--set notes-json=[{\"insert\":|notes-json is not a notes document"
  "notes document of operations that are no inserts|--set notes-json=[{\"delete\":1}]|notes-json is not a notes document"
  "a document for a plain field|--set description-json=[]|Only notes take a notes document"
  "empty title|--title=|A title cannot be empty"
  "no equals sign|--set priority|--set needs FIELD=VALUE"
  "empty field|--set =x|--set needs FIELD=VALUE"
  "both states|--archive --restore|cannot be given together"
  "nothing to do||edit needs"
  "one bad of several|--set priority=1 --set colour=red|no field colour"
)
for row in "${refused[@]}"; do
  IFS='|' read -r name args reason <<<"$row"
  # shellcheck disable=SC2086
  expect_status 2 edit "$task" $args
  grep -qF -- "$reason" "$err" || fail "$name: the error does not say \"$reason\""
done
expect_status 2 edit "$person" --title "Ann Lee"
grep -q "made from the names" "$err" || fail "a person's title is not refused with the reason"
expect_status 1 edit "$person" --set firstName=
grep -q "first and last name" "$err" || fail "a person without a first name is not refused with the reason"
expect_status 1 edit no-such-id --title X
grep -q "no-such-id" "$err" || fail "the error does not name the missing id"
cmp -s "$task_file" "$scratch/task.dat" || fail "a refused edit changed the entry file"
expect_ok show "$task"
cmp -s "$out" "$scratch/task.json" || fail "a refused edit changed the record"
expect_ok show "$person"
grep -q '"firstName":"Ann"' "$out" || fail "a refused edit of the person was saved"

finish "orlyth-cli edit test passed"
