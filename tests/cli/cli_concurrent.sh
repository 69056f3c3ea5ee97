#!/usr/bin/env bash
# Several orlyth-cli processes on one record set at once: edits of one record from twenty processes
# lose none of the fields they set, every failure says why, no temporary is left behind, and reading
# commands running in a loop never make a save fail.
# Usage: cli_concurrent.sh PATH_OF_ORLYTH_CLI SCRATCH_DIR
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/cli_helpers.sh"

records=$docs/prod/records/default/records
day=2024-04-02

expect_ok add task --title "Title 0" --day $day
task=$(id_of "$out")
expect_ok edit "$task" --set description="Description 0"

# Ten processes set the title and ten the description, all at once. A save that wrote over another
# process's version would bring back the other field's first value.
pids=()
for i in $(seq 1 10); do
  "$cli" edit "$task" --title "Title $i" >"$scratch/title-$i.out" 2>"$scratch/title-$i.err" &
  pids+=($!)
  "$cli" edit "$task" --set description="Description $i" >"$scratch/description-$i.out" \
    2>"$scratch/description-$i.err" &
  pids+=($!)
done
succeeded=0
for pid in "${pids[@]}"; do
  if wait "$pid"; then
    succeeded=$((succeeded + 1))
  fi
done
for i in $(seq 1 10); do
  for field in title description; do
    if [ ! -s "$scratch/$field-$i.out" ]; then
      grep -q . "$scratch/$field-$i.err" || fail "edit $field $i failed without saying why"
      grep -q "database is locked" "$scratch/$field-$i.err" && fail "edit $field $i: database is locked"
    fi
  done
done
[ "$succeeded" -eq 20 ] || fail "only $succeeded of 20 concurrent edits succeeded"

expect_ok show "$task"
grep -q '"_title":"Title [1-9][0]*"' "$out" || fail "the titles set meanwhile are lost: $(cat "$out")"
grep -q '"description":"Description [1-9][0]*"' "$out" || fail "the descriptions set meanwhile are lost"
title=$(sed -n 's/.*"_title":"\(Title [0-9]*\)".*/\1/p' "$out")
description=$(sed -n 's/.*"description":"\(Description [0-9]*\)".*/\1/p' "$out")
# The last title and description written are those of edits that succeeded.
grep -lq "\"_title\":\"$title\"" "$scratch"/title-*.out || fail "$title is from no successful edit"
grep -lq "\"description\":\"$description\"" "$scratch"/description-*.out ||
  fail "$description is from no successful edit"
expect_ok search "$title"
grep -q "\"id\":\"$task\"" "$out" || fail "the index does not hold the title on disk ($title)"
leftovers=$(find "$records" -name '*.tmp' | wc -l)
[ "$leftovers" -eq 0 ] || fail "$leftovers temporaries were left behind"

# A reading command in a loop beside a stream of saves: no save fails.
(
  end=$((SECONDS + 60))
  while [ -f "$scratch/reading" ] && [ $SECONDS -lt $end ]; do
    "$cli" day $day >/dev/null 2>&1 || true
  done
) &
reader=$!
touch "$scratch/reading"
for i in $(seq 1 30); do
  expect_ok edit "$task" --title "Saved beside a reader $i"
done
rm -f "$scratch/reading"
wait "$reader" || true
expect_ok show "$task"
grep -q '"_title":"Saved beside a reader 30"' "$out" || fail "the last save beside the reader is not on disk"

finish "concurrent command lines: ok"
