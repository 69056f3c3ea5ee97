#!/usr/bin/env bash
# orlyth-cli export and import of iCalendar files on a scratch home directory: exported files as
# another iCalendar reader (Python's icalendar) sees them, a calendar program's file with time zones,
# all-day events, a repeating event and to-dos, re-imports that update instead of duplicating, dry
# runs that write nothing, and bad files reported clearly.
# Usage: cli_icalendar.sh PATH_OF_ORLYTH_CLI SCRATCH_DIR
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/cli_helpers.sh"

fixtures=$(cd "$(dirname "${BASH_SOURCE[0]}")/../fixtures/icalendar" && pwd)
# The Debian packages' Python, where python3-icalendar is installed.
python=/usr/bin/python3
# Local days of the imported events depend on the zone: New York is behind Berlin and UTC.
export TZ=America/New_York

day=2024-04-02
add() {
  expect_ok add "$@"
  id_of "$out"
}
ann=$(add person --first-name Ann --last-name Smith --set email=ann@example.com --day $day)
bo=$(add person --first-name Bo --last-name Lee --day $day)
plan=$(add meeting --title "Plan, review; Q2" --day $day --set "agenda=Budget, hiring" \
  --set "notes=Line one
Line two")
expect_ok link "$plan" "$ann" --tag Attendee
expect_ok link "$plan" "$bo" --tag Attendee
report=$(add task --title "Write report" --day $day --set priority=2 --set dueDate=2024-04-05T17:30:00 \
  --set "description=Due soon")
done_task=$(add task --title "Done thing" --day 2024-04-03 --set priority=1 --set completed=true \
  --set completedDate=2024-04-03T10:00:00)
launch=$(add project --title Launch --day $day)
slides=$(add task --title Slides --day $day)
expect_ok link "$launch" "$slides" --tag ProjectTask
old=$(add meeting --title "Old meeting" --day $day)
expect_ok edit "$old" --archive

# calendar_items FILE: what Python's icalendar reads, one line per item:
# kind|uid|summary|start or due|priority|status|completed|related|description|attendees.
calendar_items() {
  "$python" - "$1" <<'PY'
import sys, icalendar
with open(sys.argv[1], "rb") as f:
    data = f.read()
assert b"\r\n" in data and b"\n" not in data.replace(b"\r\n", b""), "line ends are not CRLF"
calendar = icalendar.Calendar.from_ical(data)
for item in calendar.walk():
    if item.name not in ("VEVENT", "VTODO"):
        continue
    when = item.get("DTSTART") or item.get("DUE")
    completed = item.get("COMPLETED")
    attendees = item.get("ATTENDEE", [])
    if not isinstance(attendees, list):
        attendees = [attendees]
    print("|".join([
        item.name, str(item.get("UID", "")), str(item.get("SUMMARY", "")),
        when.dt.isoformat() if when else "", str(item.get("PRIORITY", "")), str(item.get("STATUS", "")),
        completed.dt.isoformat() if completed else "", str(item.get("RELATED-TO", "")),
        str(item.get("DESCRIPTION", "")).replace("\n", "\\n"),
        ",".join(f"{a.params.get('CN', '')}<{a}>" for a in attendees),
    ]))
PY
}

# Export: the active meetings and tasks, read back by another program.
expect_ok export --format icalendar "$scratch/all.ics"
[ "$(lines)" -eq 4 ] || fail "export printed $(lines) lines"
grep -q "{\"id\":\"$plan\",\"file\":\"$scratch/all.ics\"}" "$out" || fail "export does not name the meeting and the file"
calendar_items "$scratch/all.ics" >"$scratch/items" || fail "icalendar cannot read the export"
[ "$(grep -c '^VEVENT|' "$scratch/items")" -eq 1 ] || fail "icalendar reads $(grep -c '^VEVENT|' "$scratch/items") events"
[ "$(grep -c '^VTODO|' "$scratch/items")" -eq 3 ] || fail "icalendar reads $(grep -c '^VTODO|' "$scratch/items") to-dos"
grep -qxF "VEVENT|$plan|Plan, review; Q2|2024-04-02|||||Agenda:\\nBudget, hiring\\n\\nLine one\\nLine two|Ann Smith<mailto:ann@example.com>,Bo Lee<urn:uuid:$bo>" \
  "$scratch/items" || fail "the meeting: $(grep "$plan" "$scratch/items")"
grep -qxF "VTODO|$report|Write report|2024-04-05T17:30:00|5|NEEDS-ACTION|||Due soon|" "$scratch/items" \
  || fail "the task: $(grep "$report" "$scratch/items")"
# Completed at 10:00 in New York (summer time): 14:00 UTC.
grep -qxF "VTODO|$done_task|Done thing||1|COMPLETED|2024-04-03T14:00:00+00:00|||" "$scratch/items" \
  || fail "the completed task: $(grep "$done_task" "$scratch/items")"
grep -qxF "VTODO|$slides|Slides||9|NEEDS-ACTION||$launch||" "$scratch/items" \
  || fail "the project's task: $(grep "$slides" "$scratch/items")"

expect_ok export --format icalendar --kind task --day 2024-04-03 "$scratch/day.ics"
[ "$(lines)" -eq 1 ] && grep -q "$done_task" "$out" || fail "an export of one day's tasks wrote $(lines) records"
expect_ok export --format icalendar --kind meeting --archived "$scratch/archived.ics"
[ "$(lines)" -eq 2 ] && grep -q "$old" "$out" || fail "an export with the archived wrote $(lines) records"
expect_status 2 export --format icalendar --kind person "$scratch/x.ics"
grep -q "meeting or task" "$err" || fail "a kind iCalendar does not hold is not refused clearly"
[ ! -e "$scratch/x.ics" ] || fail "a refused export wrote its file"

# What Orlyth exported comes back onto the same records, unchanged.
expect_ok import "$scratch/all.ics"
[ "$(grep -c '"action":"skipped"' "$out")" -eq 4 ] || fail "a re-import of the export changed records: $(cat "$out")"

# A calendar program's file: zones, all-day, a repeating event with a moved occurrence, to-dos.
expect_ok import --dry-run "$fixtures/calendar.ics"
cp "$out" "$scratch/preview"
expect_ok day 2024-03-10
[ "$(lines)" -eq 0 ] || fail "a dry run wrote records"
expect_ok import "$fixtures/calendar.ics"
cp "$out" "$scratch/first"
diff <(sed 's/"id":"[^"]*",//' "$scratch/preview") <(sed 's/"id":"[^"]*",//' "$scratch/first") >/dev/null \
  || fail "the dry run does not tell what the import did"
[ "$(lines)" -eq 9 ] || fail "the calendar gave $(lines) items: $(cat "$out")"
[ "$(grep -c '"kind":"meeting","title":"[^"]*","action":"created"' "$out")" -eq 3 ] || fail "three meetings are not created"
[ "$(grep -c '"kind":"task","title":"[^"]*","action":"created"' "$out")" -eq 3 ] || fail "three tasks are not created"
grep -q '"kind":"person","title":"Jung, Carl","action":"created","reason":"an attendee"' "$out" \
  || fail "an unknown attendee is not made a person"
grep -q '"title":"Ruiz, Dana","action":"created"' "$out" || fail "the vendor's attendee is not made a person"
grep -q '"title":"Team sync (moved)","action":"skipped","reason":"an occurrence of the event at line 22' "$out" \
  || fail "the moved occurrence is not skipped"
! grep -q "$ann" "$out" || fail "Ann, matched by her email, is reported as an item"

# Team sync starts at 00:30 in Berlin on 11 March: 19:30 on 10 March in New York.
sync=$(sed -n 's/^{"id":"\([^"]*\)","kind":"meeting","title":"Team sync".*/\1/p' "$scratch/first")
expect_ok show "$sync"
grep -q '"_createYear":2024,"_createMonth":3,"_createDay":10,' "$out" \
  || fail "the meeting is not on its local day: $(grep _create "$out")"
grep -qF 'Late call with the Berlin office, every Monday.\\nBring the numbers.\\n\\nTime: 19:30\\n\\nRepeats: FREQ=WEEKLY;COUNT=10;BYDAY=MO' "$out" \
  || fail "the notes do not keep the description, the time and the rule: $(grep notes "$out")"
expect_ok links "$sync" --tag Attendee
grep -q "$ann" "$out" || fail "Ann is not an attendee"
expect_ok day 2024-04-01
grep -q '"_title":"Company holiday"' "$out" && grep -q '"_title":"Call with vendor"' "$out" \
  || fail "the all-day event and the UTC call are not on 1 April: $(cat "$out")"
invoice=$(sed -n 's/^{"id":"\([^"]*\)","kind":"task","title":"Send invoice".*/\1/p' "$scratch/first")
expect_ok show "$invoice"
grep -q '"completed":true,"dueDate":"2024-04-08T03:00:00.000",' "$out" && grep -q '"priority":2,' "$out" \
  || fail "the completed to-do: $(cat "$out")"

expect_ok import "$fixtures/calendar.ics"
# The people made for the attendees are now matched: no item of their own.
[ "$(lines)" -eq 7 ] && [ "$(grep -c '"action":"skipped"' "$out")" -eq 7 ] \
  || fail "a second import is not all skipped: $(cat "$out")"

# Bad files: each reported with its reason, a good event beside a bad one still imported.
: >"$scratch/empty.ics"
printf '\x89PNG\r\n\x1a\n\0\0\0\rIHDR' >"$scratch/binary.ics"
printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:u\r\nSUMMARY:Caf\xe9\r\nDTSTART:20240501\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n' \
  >"$scratch/utf8.ics"
printf 'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:no-start\r\nSUMMARY:No start\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:good\r\nSUMMARY:Good one\r\nDTSTART;VALUE=DATE:20240601\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n' \
  >"$scratch/nostart.ics"
run import "$scratch/empty.ics" "$scratch/binary.ics" "$scratch/utf8.ics"
[ "$status" -eq 1 ] || fail "an import of bad files exited with $status"
[ "$(lines)" -eq 3 ] || fail "the bad files gave $(lines) items"
grep -qF "empty.ics: the file is empty" "$out" || fail "the empty file is not reported"
grep -qF "binary.ics: the file is binary, not an iCalendar text" "$out" || fail "the binary file is not reported"
grep -qF "utf8.ics: line 5 is not UTF-8 text" "$out" || fail "broken UTF-8 is not reported"
grep -q "3 items could not be imported" "$err" || fail "the failures are not counted: $(cat "$err")"
expect_ok day 2024-05-01
[ "$(lines)" -eq 0 ] || fail "a file with broken UTF-8 wrote a record"
run import "$scratch/nostart.ics"
[ "$status" -eq 1 ] || fail "an import with an event without start exited with $status"
grep -qF "nostart.ics: line 3: the event has no start (DTSTART)" "$out" || fail "the event without start is not reported"
grep -q '"title":"Good one","action":"created"' "$out" || fail "the good event beside a bad one was not imported"

finish "orlyth-cli export and import of iCalendar files work"
