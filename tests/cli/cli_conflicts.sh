#!/usr/bin/env bash
# orlyth-cli conflicts and resolve on a scratch home directory: second versions that a sync engine
# kept beside records are listed, never indexed, and each --keep choice leaves the records it says,
# with nothing deleted.
# Usage: cli_conflicts.sh PATH_OF_ORLYTH_CLI SCRATCH_DIR
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/cli_helpers.sh"

set_dir=$docs/prod/records/default
records=$set_dir/records
day=2024-04-02

add_note() {
  expect_ok add note --title "$1" --day $day
  id_of "$out"
}

# conflict_copy ID NAME TITLE: the record's entry file as another computer saved it, under NAME.
conflict_copy() {
  cp "$records/note/$1.dat" "$scratch/entry.dat"
  expect_ok edit "$1" --title "$3"
  mv "$records/note/$1.dat" "$records/note/$2"
  mv "$scratch/entry.dat" "$records/note/$1.dat"
}

field() { python3 -c 'import json, sys; print(json.loads(sys.stdin.readline()).get(sys.argv[1]))' "$1"; }
day_titles() {
  "$cli" day $day | python3 -c 'import json, sys; print("|".join(sorted(json.loads(l)["_title"] for l in sys.stdin)))'
}

kept=$(add_note "Kept")
swapped=$(add_note "Swapped")
both=$(add_note "Both")
stamp=sync-conflict-20261216-002519-6PVUTAB
conflict_copy "$kept" "$kept.$stamp.dat" "Kept elsewhere"
conflict_copy "$swapped" "$swapped (Laptop's conflicted copy 2026-12-16).dat" "Swapped elsewhere"
conflict_copy "$both" "${both}_conflict-20261216-002519.dat" "Both elsewhere"
printf 'not an entry file' >"$records/note/$kept.sync-conflict-20261216-002520-6PVUTAB.dat"

# Listed, each with the current title and the copy's; never an error of the day's listing.
expect_ok conflicts
[ "$(lines)" -eq 4 ] || fail "conflicts listed $(lines) copies, not 4"
grep -q "{\"id\":\"$swapped\",\"kind\":\"note\",\"title\":\"Swapped\",\"copy\":\"$records/note/$swapped (Laptop's conflicted copy 2026-12-16).dat\",\"copyTitle\":\"Swapped elsewhere\"}" "$out" \
  || fail "the Dropbox copy is not listed as it should be"
grep -q "\"copy\":\"$records/note/$kept.sync-conflict-20261216-002520-6PVUTAB.dat\",\"readable\":false" "$out" \
  || fail "the unreadable copy is not listed as such"
expect_ok day $day
[ "$(day_titles)" = "Both|Kept|Swapped" ] || fail "the day lists $(day_titles)"
[ ! -s "$err" ] || fail "the day's listing reported the copies"

# Refusals change nothing: another record's copy, an entry file, a missing --keep or a wrong one.
expect_status 1 resolve "$kept" "$records/note/$swapped (Laptop's conflicted copy 2026-12-16).dat" --keep copy
expect_status 1 resolve "$kept" "$records/note/$swapped.dat" --keep current
expect_status 2 resolve "$kept" "$records/note/$kept.$stamp.dat"
expect_status 2 resolve "$kept" "$records/note/$kept.$stamp.dat" --keep mine
expect_status 2 resolve "$kept" --keep copy
expect_ok conflicts
[ "$(lines)" -eq 4 ] || fail "a refused resolve changed the copies"

# Each choice, printing the records it leaves.
expect_ok resolve "$kept" "$records/note/$kept.$stamp.dat" --keep current
[ "$(lines)" -eq 1 ] && [ "$(field _title <"$out")" = "Kept" ] || fail "--keep current printed the wrong record"
expect_ok resolve "$swapped" "note/$swapped (Laptop's conflicted copy 2026-12-16).dat" --keep copy
[ "$(field _title <"$out")" = "Swapped elsewhere" ] || fail "--keep copy printed the wrong record"
expect_ok resolve "$both" "$records/note/${both}_conflict-20261216-002519.dat" --keep both
[ "$(lines)" -eq 2 ] || fail "--keep both printed $(lines) records"
[ "$(sed -n 2p "$out" | field _title)" = "Both elsewhere (other version)" ] || fail "--keep both named the new record wrongly"
other=$(sed -n 2p "$out" | field _id)
expect_ok links "$other" --tag Link
grep -q "\"id\":\"$both\"" "$out" || fail "the other version is not linked to the record"
# An unreadable copy can still be set aside, and only that.
expect_status 1 resolve "$kept" "$records/note/$kept.sync-conflict-20261216-002520-6PVUTAB.dat" --keep copy
expect_ok resolve "$kept" "$records/note/$kept.sync-conflict-20261216-002520-6PVUTAB.dat" --keep current

expect_ok conflicts
[ "$(lines)" -eq 0 ] || fail "copies are left after resolving them all"
[ "$(day_titles)" = "Both|Both elsewhere (other version)|Kept|Swapped elsewhere" ] || fail "the day lists $(day_titles)"
# Nothing was deleted: the four copies and the version --keep copy replaced are set aside.
aside=$(find "$set_dir/conflicts-resolved/note" -type f | wc -l)
[ "$aside" -eq 5 ] || fail "$aside files set aside, not 5"
grep -lq '"_title": "Swapped"' "$set_dir"/conflicts-resolved/note/* || fail "the replaced version was not kept"

finish "orlyth-cli conflicts: ok"
