#!/usr/bin/env bash
# An index whose folder cannot be written, or whose disk is full, still serves every reading command;
# changes are refused with the cause in words and nothing is written, and go through once it is mended.
set -euo pipefail
# A run cut short may have left its mounts; the scratch directory cannot be removed beneath them.
if [ "$(id -u)" -eq 0 ]; then
  { grep -o " $2[^ ]*" /proc/mounts || true; } | sort -r | while read -r mounted; do umount "$mounted" || true; done
fi
source "$(dirname "$0")/cli_helpers.sh"

mounts=()
cleanup() {
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount "${mounts[i]}" 2>/dev/null || true; done
  chmod -R u+w "$scratch" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

indexes=$docs/prod/indexes
records=$docs/prod/records/default/records

# seed: a note and a task on one day, with the index closed.
seed() {
  expect_ok add note --title "Readable note" --day 2024-05-01 --set "notes=findable words"
  note=$(id_of "$out")
  expect_ok add task --title "Readable task" --day 2024-05-01
  expect_ok day 2024-05-01
}

check_reading_and_refused_change() {
  local cause=$1
  for command in "sets" "day 2024-05-01" "tasks" "projects" "show $note" "search Readable" \
                 "search --text findable" "links $note"; do
    # shellcheck disable=SC2086
    run $command
    [ "$status" -eq 0 ] || fail "orlyth-cli $command with $cause exited with $status"
  done
  run day 2024-05-01
  [ "$(lines)" -eq 2 ] || fail "day with $cause does not list both records"
  run search --text findable
  grep -q "Readable note" "$out" || fail "the full-text search with $cause finds nothing"

  local before
  before=$(cat "$records/note/$note.dat" | md5sum)
  run edit "$note" --title "Changed"
  [ "$status" -eq 1 ] || fail "edit with $cause exited with $status"
  grep -qF "$cause" "$err" || fail "edit with $cause does not say so"
  grep -q "saved again shortly" "$err" && fail "edit with $cause promises a retry"
  [ "$(md5sum <"$records/note/$note.dat")" = "$before" ] || fail "edit with $cause changed the entry file"
  run add note --title "Refused" --day 2024-05-01
  [ "$status" -eq 1 ] || fail "add with $cause exited with $status"
  grep -qF "$cause" "$err" || fail "add with $cause does not say so"
}

check_mended() {
  expect_ok edit "$note" --title "Changed"
  expect_ok day 2024-05-01
  grep -q '"_title":"Changed"' "$out" || fail "the edit after mending is not in the index"
}

seed
if [ "$(id -u)" -eq 0 ]; then
  # chmod does not stop root; a read-only bind mount does.
  mount --bind "$indexes" "$indexes"
  mounts+=("$indexes")
  mount -o remount,bind,ro "$indexes"
else
  chmod a-w "$indexes"
fi
check_reading_and_refused_change "The folder $indexes cannot be written"
if [ "$(id -u)" -eq 0 ]; then
  umount "$indexes"
  unset 'mounts[-1]'
else
  chmod u+w "$indexes"
fi
check_mended

# A full disk: the whole data folder on a small file system with about 20 KB left.
if [ "$(id -u)" -eq 0 ]; then
  rm -rf "$docs"
  mkdir -p "$docs"
  mount -t tmpfs -o size=4m tmpfs "$docs"
  mounts+=("$docs")
  seed
  dd if=/dev/zero of="$docs/filler" bs=4k 2>/dev/null || true
  truncate -s -20k "$docs/filler"
  check_reading_and_refused_change "The disk is full"
  rm "$docs/filler"
  check_mended
else
  echo "not root: the full-disk case needs a small file system of its own and was skipped"
fi

finish "orlyth-cli reads without writing and names why a change cannot be saved"
