#!/usr/bin/env bash
# orlyth-cli days and agenda on a scratch home directory: the month's marks as the journal counts
# them, and the agenda's sections with the owners of project tasks.
# Usage: cli_time.sh PATH_OF_ORLYTH_CLI SCRATCH_DIR
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/cli_helpers.sh"
export TZ=UTC

add() {
  expect_ok add "$@"
  id_of "$out"
}
add note --title "Last of April" --day 2024-04-30 >/dev/null
add note --title "May Day" --day 2024-05-01 >/dev/null
add note --title "May Day too" --day 2024-05-01 >/dev/null
add note --title "End of May" --day 2024-05-31 >/dev/null
archived=$(add note --title "Archived" --day 2024-05-31)
expect_ok edit "$archived" --archive
owned=$(add task --title "Order steel" --day 2024-05-02 --set dueDate=2024-05-01)
project=$(add project --title Bridge --day 2024-04-01)
expect_ok link "$project" "$owned" --tag ProjectTask
add task --title "Pay rent" --day 2024-04-01 --set dueDate=2024-04-30 >/dev/null
add task --title "Plan trip" --day 2024-04-01 --set dueDate=2024-05-05 >/dev/null
add task --title "File taxes" --day 2024-04-01 --set dueDate=2024-06-01 >/dev/null
done_task=$(add task --title "Done already" --day 2024-04-01 --set dueDate=2024-05-01 --set completed=true)
add meeting --title Standup --day 2024-05-01 >/dev/null
ada=$(add person --first-name Ada --last-name Holt --day 2024-04-01 --set birthday=1987-05-03)

expect_ok days 2024-05
expected='{"date":"2024-05-01","records":3}
{"date":"2024-05-31","records":1}'
[ "$(cat "$out")" = "$expected" ] || fail "days 2024-05: the owned task or the archived note is counted"
expect_ok days 2024-03
[ "$(lines)" = 0 ] || fail "days of an empty month printed lines"
expect_status 2 days 2024-13
expect_status 2 days May

# section, title and owner of each line, in order.
rows() {
  python3 -c '
import json, sys
for line in sys.stdin:
    row = json.loads(line)
    print(row["section"], row["date"], row["kind"], row["title"], "/", row["owner"], sep="|")
' <"$out"
}
expect_ok agenda --from 2024-05-01
expected='overdue|2024-04-30|task|Pay rent|/|
today|2024-05-01|task|Order steel|/|Bridge
meeting|2024-05-01|meeting|Standup|/|
upcoming|2024-05-05|task|Plan trip|/|
later|2024-06-01|task|File taxes|/|
birthday|2024-05-03|person|Ada Holt turns 37 on Friday|/|'
[ "$(rows)" = "$expected" ] || fail "agenda --from 2024-05-01: $(rows)"
grep -q "\"id\":\"$ada\"" "$out" || fail "the birthday row does not carry the person's id"
grep -q "$done_task" "$out" && fail "a completed task is on the agenda"

# A shorter window moves the trip to later.
expect_ok agenda --from 2024-05-01 --days 3
rows | grep '^later|2024-05-05|task|Plan trip' >/dev/null || fail "--days 3 kept the trip upcoming"
expect_status 2 agenda --days 0
expect_status 2 agenda --from 2024-02-30

finish "cli time checks passed"
