#!/usr/bin/env bash
# Paths that are no entry files are named and skipped; exit statuses say whether a command did its
# job, a repaired index included; reading commands write neither store.json nor config.json.
set -euo pipefail
source "$(dirname "$0")/cli_helpers.sh"

records=$docs/prod/records/default/records
index_of() { echo "$docs/prod/indexes/$(sed -n 's/^{"id":"\([^"]*\)".*/\1/p' "$out").db"; }

expect_ok add note --title "Kept" --day 2024-05-01
note=$(id_of "$out")
expect_ok add task --title "Also kept" --day 2024-05-01
task=$(id_of "$out")
expect_ok sets
database=$(index_of)

# Paths named like entry files that are none: each is named with its reason, the others indexed.
secret="only-in-the-secret-file-$RANDOM"
echo "$secret:x:0:0" >"$scratch/secret"
ln -s "$scratch/secret" "$records/note/11111111-1111-4111-8111-111111111111.dat"
mkdir "$records/note/22222222-2222-4222-8222-222222222222.dat"
mkfifo "$records/task/33333333-3333-4333-8333-333333333333.dat"
run rebuild-index
[ "$status" -eq 1 ] || fail "rebuild-index with skipped paths exited with $status"
grep -q '^{"indexed":2,"skipped":\[' "$out" || fail "rebuild-index does not list what it skipped"
for expected in \
  'note/11111111-1111-4111-8111-111111111111.dat","reason":"it is a symbolic link' \
  'note/22222222-2222-4222-8222-222222222222.dat","reason":"it is a directory' \
  'task/33333333-3333-4333-8333-333333333333.dat","reason":"it is a named pipe'; do
  grep -qF "$expected" "$out" || fail "rebuild-index does not name $expected"
  grep -qF "${expected%%\"*}" "$err" || fail "the error output does not name ${expected%%\"*}"
done
grep -qF "${secret}" "$out" "$err" && fail "the linked file's content reached the output"
grep -qF "${secret}" "$docs/prod/orlyth.log" && fail "the linked file's content reached the log"
expect_ok day 2024-05-01
[ "$(lines)" -eq 2 ] || fail "the two records are not listed after the rebuild"
expect_status 1 show 11111111-1111-4111-8111-111111111111
grep -qF "${secret}" "$err" && fail "show printed the linked file's content"
rm "$records/note/11111111-1111-4111-8111-111111111111.dat" "$records/task/33333333-3333-4333-8333-333333333333.dat"
rmdir "$records/note/22222222-2222-4222-8222-222222222222.dat"

# After a garbage index is repaired, every command that then does its job exits 0 and says why the
# index was rebuilt.
damage() {
  rm -f "$database-wal" "$database-shm"
  head -c 65536 /dev/urandom >"$database"
}
for command in "sets" "day 2024-05-01" "tasks" "projects" "show $note" "search Kept" "search --text Kept" \
               "links $note" "add note --title Later --day 2024-05-02" "edit $task --title Changed" \
               "rebuild-index"; do
  damage
  # shellcheck disable=SC2086
  run $command
  [ "$status" -eq 0 ] || fail "orlyth-cli $command after a repair exited with $status"
  if [ "$command" != "sets" ]; then
    grep -q "is damaged" "$err" || fail "orlyth-cli $command does not report the repair"
  fi
done
expect_ok day 2024-05-01
grep -q '"_title":"Changed"' "$out" || fail "the edit after a repair was lost"

# A damage the open does not meet, found by the full-text search's own query or only by the catch-up
# that every command runs first: the command still does its job and exits 0 after saying why the
# index was rebuilt, and the next command finds a sound index without rebuild-index.
search_database=${database%.db}.search.db
damage_full_text() {
  sqlite3 "$search_database" "UPDATE texts_index_data SET block = x'ffffffffffffffffffffffffffffffff' WHERE id = 10"
}
damage_file_states() {
  local page_size root
  page_size=$(sqlite3 "$search_database" "PRAGMA page_size")
  root=$(sqlite3 "$search_database" "SELECT rootpage FROM sqlite_master WHERE name = 'file_states'")
  dd if=/dev/zero of="$search_database" bs="$page_size" seek=$((root - 1)) count=1 conv=notrunc 2>/dev/null
}
for case in "damage_full_text|search --text Kept|vtable constructor failed|$note" \
            "damage_file_states|day 2024-05-01|malformed|\"_title\":\"Changed\""; do
  IFS='|' read -r make_damage command cause expected <<<"$case"
  $make_damage
  # shellcheck disable=SC2086
  run $command
  [ "$status" -eq 0 ] || fail "orlyth-cli $command after $make_damage exited with $status"
  grep -q "is damaged.*$cause" "$err" || fail "orlyth-cli $command does not name the damage of $make_damage"
  grep -q "nothing was lost" "$err" || fail "orlyth-cli $command does not report the repair of $make_damage"
  grep -qF "$expected" "$out" || fail "orlyth-cli $command after $make_damage printed no result"
  # shellcheck disable=SC2086
  expect_ok $command
  grep -q "is damaged" "$err" && fail "orlyth-cli $command after the repair of $make_damage found a damage again"
  grep -qF "$expected" "$out" || fail "orlyth-cli $command after the repair of $make_damage printed no result"
done

# Reading commands leave store.json and config.json as they are, an unknown theme included.
store_json=$docs/prod/records/default/store.json
sed -i 's/"theme":"[^"]*"/"theme":"pink"/' "$store_json"
grep -q '"theme":"pink"' "$store_json" || fail "the test could not set an unknown theme"
cp "$store_json" "$scratch/store.before"
cp "$docs/prod/config.json" "$scratch/config.before"
for command in "sets" "day 2024-05-01" "tasks" "projects" "show $note" "search Kept" "links $note"; do
  # shellcheck disable=SC2086
  expect_ok $command
  cmp -s "$store_json" "$scratch/store.before" || fail "orlyth-cli $command rewrote store.json"
  cmp -s "$docs/prod/config.json" "$scratch/config.before" || fail "orlyth-cli $command rewrote config.json"
done

# A record set without a path says so, naming the configuration file.
python3 - "$docs/prod/config.json" <<'PY'
import json, sys
path = sys.argv[1]
config = json.load(open(path))
for record_set in config["recordSets"]:
    record_set["path"] = ""
json.dump(config, open(path, "w"), indent=2)
PY
expect_status 1 day 2024-05-01
grep -qF "has no directory: its path in $docs/prod/config.json is empty" "$err" ||
  fail "an empty record set path is not explained"

finish "all path and exit status checks passed"
