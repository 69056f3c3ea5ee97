#!/usr/bin/env bash
# orlyth-cli link, unlink, edit --manager and --parent on a scratch home directory: the same rules as
# the screens, and the links it refuses without writing anything.
# Usage: cli_links.sh PATH_OF_ORLYTH_CLI SCRATCH_DIR
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/cli_helpers.sh"

day=2024-04-02
add() {
  expect_ok add "$@" --day $day
  id_of "$out"
}
mira=$(add person --first-name Mira --last-name Holt)
anna=$(add person --first-name Anna --last-name Adler)
boris=$(add person --first-name Boris --last-name Brandt)
acme=$(add org --title Acme)
northwind=$(add org --title Northwind)
initech=$(add org --title Initech)
meeting=$(add meeting --title Weekly)
note=$(add note --title Plans)

# links_of ID TARGET: the tag lists of ID's links to TARGET, one line per link, as "A,B".
links_of() {
  "$cli" show "$1" | python3 -c '
import json, sys
record = json.load(sys.stdin)
for link in record["_links"]:
    if link["_recordId"] == sys.argv[1]:
        print(",".join(link["_tags"]))
' "$2"
}

# A plain link; a second one adds nothing; another tag joins the same link.
expect_ok link "$meeting" "$anna"
[ "$(links_of "$meeting" "$anna")" = "Link" ] || fail "link: $(links_of "$meeting" "$anna")"
expect_ok link "$meeting" "$anna"
grep -q "already links" "$err" || fail "a second link is not reported"
[ "$(links_of "$meeting" "$anna")" = "Link" ] || fail "a second link was added"
expect_ok link "$meeting" "$anna" --tag Attendee
[ "$(links_of "$meeting" "$anna")" = "Link,Attendee" ] || fail "the tag did not join the link"
expect_ok links "$meeting" --tag Attendee
grep -q "\"id\":\"$anna\"" "$out" || fail "the index does not have the attendee"

# Unlink takes one tag; the link goes with the last.
expect_ok unlink "$meeting" "$anna" --tag Attendee
[ "$(links_of "$meeting" "$anna")" = "Link" ] || fail "unlink --tag took more than the tag"
expect_status 1 unlink "$meeting" "$anna" --tag Attendee
grep -q "no link to $anna with the tag Attendee" "$err" || fail "unlinking a missing tag is not refused"
expect_ok link "$meeting" "$anna" --tag Attendee
expect_ok unlink "$meeting" "$anna" --all
[ -z "$(links_of "$meeting" "$anna")" ] || fail "unlink --all left a link"

# No link to a record that does not exist.
gone=00000000-0000-4000-8000-000000000001
expect_status 1 link "$note" "$gone"
grep -q "No record has the id $gone" "$err" || fail "a link to a missing record is not refused"

# A link whose record has gone (its file deleted) can still be taken off.
temp=$(add person --first-name Tom --last-name Temp)
expect_ok link "$note" "$temp"
rm "$docs/prod/records/default/records/person/$temp.dat"
expect_ok rebuild-index
expect_ok unlink "$note" "$temp"
[ -z "$(links_of "$note" "$temp")" ] || fail "the link to a gone record was not removed"

# Manager: one at a time; a plain link to the earlier one stays.
expect_ok link "$mira" "$anna"
expect_ok edit "$mira" --manager "$anna"
[ "$(links_of "$mira" "$anna")" = "Link,Manager" ] || fail "--manager: $(links_of "$mira" "$anna")"
expect_ok edit "$mira" --manager "$boris"
[ "$(links_of "$mira" "$anna")" = "Link" ] || fail "the earlier manager kept the tag"
[ "$(links_of "$mira" "$boris")" = "Manager" ] || fail "the new manager is not linked"
expect_ok link "$mira" "$anna" --tag Manager
[ "$(links_of "$mira" "$boris")" = "" ] || fail "link --tag Manager kept two managers"
expect_ok edit "$mira" --no-manager
expect_ok show "$mira"
! grep -q '"Manager"' "$out" || fail "--no-manager left a manager"
[ "$(links_of "$mira" "$anna")" = "Link" ] || fail "--no-manager took the plain link"

# Parents: no self, no cycles of length 2 or 3.
expect_ok edit "$northwind" --parent "$acme"
expect_ok edit "$initech" --parent "$northwind"
expect_ok edit "$acme" --no-parent

# Refused: nothing is written.
cp "$docs/prod/records/default/records/org/$acme.dat" "$scratch/acme.dat"
cp "$docs/prod/records/default/records/person/$mira.dat" "$scratch/mira.dat"
refused=(
  "2|self parent|edit $acme --parent $acme|A record cannot link to itself"
  "1|cycle of 2|edit $acme --parent $northwind|Northwind is already a child of Acme"
  "1|cycle of 3|edit $acme --parent $initech|Initech is already a child of Acme, through Northwind"
  "2|self manager|edit $mira --manager $mira|A record cannot link to itself"
  "2|self link|link $acme $acme|A record cannot link to itself"
  "2|manager not a person|edit $mira --manager $acme|A manager is a person of a person"
  "2|parent not an org|edit $acme --parent $mira|A parent organization is an organization of an organization"
  "2|manager of an org|edit $acme --manager $mira|Only a person has a Manager"
  "2|attendee of a note|link $note $anna --tag Attendee|An attendee is a person of a meeting"
  "2|unknown tag|link $note $anna --tag Friend|\"Friend\" is not a link tag"
  "2|both|edit $mira --manager $anna --no-manager|cannot be given together"
  "2|tag and all|unlink $mira $anna --tag Link --all|cannot be given together"
  "1|missing manager|edit $mira --manager $gone|No record has the id $gone"
)
for row in "${refused[@]}"; do
  IFS='|' read -r wanted name args reason <<<"$row"
  # shellcheck disable=SC2086
  expect_status "$wanted" $args
  grep -qF -- "$reason" "$err" || fail "$name: the error does not say \"$reason\""
done
cmp -s "$docs/prod/records/default/records/org/$acme.dat" "$scratch/acme.dat" || fail "a refused link changed Acme"
cmp -s "$docs/prod/records/default/records/person/$mira.dat" "$scratch/mira.dat" || fail "a refused link changed Mira"

finish "orlyth-cli links test passed"
