#!/usr/bin/env bash
# Drives orlyth-cli on a scratch home directory with names that would lead out of their directories,
# damaged files, an unwritable log file and an over-long search: each ends in one clear
# "orlyth-cli: ..." message, and no file changes.
# Usage: cli_names_and_messages.sh PATH_OF_ORLYTH_CLI SCRATCH_DIR
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/cli_helpers.sh"
# The home lies one level down, so names that lead out of it still land in the scratch directory.
export HOME=$scratch/home
export XDG_CONFIG_HOME=$HOME/.config
mkdir -p "$HOME"
docs=$HOME/Documents
marker=outside-$$

# Checksums of every file under the scratch directory but the log and the outputs of the last run.
tree_sums() {
  (cd "$scratch" && find . \( -path ./out -o -path ./err -o -name 'orlyth.log*' \) -prune -o -type f -print0 \
    | sort -z | xargs -0 -r sha256sum)
}

# expect_refused STATUS TEXT ARGS...: the run fails with STATUS, prints one "orlyth-cli: " line
# holding TEXT, prints no results, and changes no file. Every path the refused names lead to lies
# inside the scratch directory and holds $marker.
expect_refused() {
  local wanted=$1 text=$2
  shift 2
  local before
  before=$(tree_sums)
  run "$@"
  [ "$status" -eq "$wanted" ] || fail "orlyth-cli $* exited with $status, expected $wanted"
  [ "$(wc -l <"$err")" -eq 1 ] && grep -qF "orlyth-cli: " "$err" && grep -qF -- "$text" "$err" \
    || fail "orlyth-cli $* did not say: $text"
  [ ! -s "$out" ] || fail "orlyth-cli $* printed results"
  [ "$(tree_sums)" = "$before" ] || fail "orlyth-cli $* changed files"
  [ -z "$(find "$scratch" -name "*$marker*")" ] || fail "orlyth-cli $* wrote where the name leads"
}

# A configuration name that is not one directory under the documents directory.
expect_refused 2 "\"../../$marker\" is not a usable configuration name" --config "../../$marker" sets
expect_refused 2 "is not a usable configuration name" --config .. day
[ ! -e "$docs" ] || fail "a refused configuration name created the documents directory"

run add note --title Hello
[ "$status" -eq 0 ] || fail "add failed"
config_file=$docs/prod/config.json
set_dir=$docs/prod/records/default
store_file=$set_dir/store.json
good_store=$(cat "$store_file")
good_config=$(cat "$config_file")

# A record directory outside the record set.
for record_dir in "../../$marker" "$scratch/$marker"; do
  printf '{"id":"x","record_dir":"%s","theme":"blue"}' "$record_dir" >"$store_file"
  expect_refused 1 "\"record_dir\" in $store_file is \"$record_dir\", which leads out of the record set" day
done
printf '%s' "$good_store" >"$store_file"

# A record set id that would put the index outside "indexes".
current=$(sed -n 's/^  "currentRecordSet": "\(.*\)".*/\1/p' "$config_file")
[ -n "$current" ] || fail "no current record set in config.json"
printf '%s' "$good_config" | sed "s|$current|../../../$marker|g" >"$config_file"
expect_refused 1 "The record set id \"../../../$marker\" in $config_file cannot name an index database" day
printf '%s' "$good_config" >"$config_file"

# Error lines are shown as messages, without time, level or logger, and without the bytes of a
# damaged file.
damaged=$set_dir/records/note/damaged.dat
{
  printf 'record:\033[2J\001\002\377:zz\n'
  head -c 1000 /dev/zero | tr '\0' ' '
} >"$damaged"
run rebuild-index
[ "$status" -ne 0 ] || fail "rebuild-index over a damaged file succeeded"
[ -s "$err" ] || fail "rebuild-index reported nothing about the damaged file"
! grep -qv "^orlyth-cli: " "$err" || fail "rebuild-index printed lines that are not its messages"
! grep -qF "] [error] [" "$err" || fail "rebuild-index printed raw log lines"
! LC_ALL=C grep -q "$(printf '[\001-\010\016-\037\177]')" "$err" || fail "control bytes reached the terminal"
grep -qF "damaged.dat" "$err" || fail "the damaged file is not named"
rm "$damaged"

# A log file that cannot be written is a warning; the command does its work.
log_file=$docs/prod/orlyth.log
rm -f "$log_file"
mkdir "$log_file"
run sets
[ "$status" -eq 0 ] || fail "sets failed with an unwritable log file"
[ "$(wc -l <"$out")" -eq 1 ] || fail "sets printed no record set with an unwritable log file"
[ "$(wc -l <"$err")" -eq 1 ] \
  && grep -qF "orlyth-cli: warning: Cannot open the log file $log_file: " "$err" \
  && grep -qF "; log lines go to the console only" "$err" \
  || fail "the unwritable log file was not reported once"
rmdir "$log_file"

# A search text longer than SQLite takes in a pattern.
expect_refused 1 "orlyth-cli: The search text is too long to search for; search for a shorter part of it" \
  search "$(head -c 60000 /dev/zero | tr '\0' a)"

finish "orlyth-cli names and messages test passed"
