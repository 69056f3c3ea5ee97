#!/usr/bin/env bash
# Drives orlyth-cli on a scratch home directory: add, list, show, search, links, rebuild-index, the
# journal, tasks and projects lists, errors.
# Usage: cli_smoke.sh PATH_OF_ORLYTH_CLI SCRATCH_DIR
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/cli_helpers.sh"

# Help.
expect_ok --help
grep -q "Every command may run while Orlyth is open" "$out" || fail "the help does not say what happens while the app is open"
grep -q "rebuild-index hands the rebuild to the open Orlyth" "$out" || fail "the help does not say rebuild-index is safe beside the app"
! grep -q "rebuild-index are not\|rebuild-index deletes the index database" "$out" \
  || fail "the help still warns against rebuild-index beside the app"
expect_ok rebuild-index --help
grep -q "Orlyth rebuilds the index itself" "$out" || fail "rebuild-index --help does not say the open app rebuilds"
for command in sets day tasks projects show search add edit links rebuild-index people orgs children export import; do
  expect_ok "$command" --help
  grep -q "^Usage: orlyth-cli .*$command" "$out" || fail "$command --help shows no usage"
done

# Add and list, on fixed days: the real date never matters.
expect_ok add note --title Hello --day 2024-04-02
[ "$(lines)" -eq 1 ] || fail "add printed $(lines) lines"
grep -q '"_title":"Hello","_type":"note"' "$out" || fail "add did not print the note"
hello=$(id_of "$out")
cp "$out" "$scratch/hello.json"
[ -f "$docs/prod/records/default/records/note/$hello.dat" ] || fail "no entry file for the note"

expect_ok day 2024-04-02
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
[ "$(lines)" -eq 0 ] || fail "today lists records of another day"

expect_ok show "$hello"
cmp -s "$out" "$scratch/hello.json" || fail "show does not print the stored form that add printed"

expect_ok search HEL
[ "$(cat "$out")" = "{\"id\":\"$hello\",\"title\":\"Hello\",\"type\":\"note\"}" ] || fail "search HEL"
expect_ok search hel --archived
[ "$(lines)" -eq 0 ] || fail "search --archived found active records"
expect_ok search ''
[ "$(lines)" -eq 3 ] || fail "an empty search listed $(lines) records"
expect_ok edit "$hello" --set 'notes-json=[{"insert":"Harbour plans\n","attributes":{"bold":true}}]'
cp "$out" "$scratch/hello.json"
expect_ok search --text harb
[ "$(cat "$out")" = "{\"id\":\"$hello\",\"title\":\"Hello\",\"type\":\"note\",\"snippet\":\"Harbour plans\\n\"}" ] \
  || fail "search --text harb: $(cat "$out")"
for words in '"harbour' 'NEAR((' '-harbour*' ')'; do
  expect_ok search --text "$words"
done

expect_ok links "$hello"
[ "$(lines)" -eq 0 ] || fail "a record without links has links"

expect_ok sets
grep -q '"name":"Default".*"current":true' "$out" || fail "sets does not show the current record set"

# A copy of the record set, without its index, is indexed when it is first opened, and again by
# rebuild-index.
expect_ok --config copy sets
cp -r "$docs/prod/records/default/." "$docs/copy/records/default/"
expect_ok --config copy day 2024-05-01
[ "$(lines)" -eq 2 ] || fail "opening the copy without an index did not rebuild it"
grep -q 'orlyth-cli: index rebuilt: 3 records' "$err" || fail "the rebuild on open shows no progress"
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
expect_ok --config copy search --text harbour
grep -q "\"id\":\"$hello\"" "$out" || fail "the rebuilt copy does not find the notes' words: $(cat "$out")"

# The lists, on a record set of their own. Links, completed and archived records and a person without
# a first name are written into the entry files as another program would, then indexed.
lists_dir=$docs/lists/records/default/records
ids() { id_of "$out" | tr '\n' ' '; }

# add_listed NAME ARGS...: adds a record on 2024-06-01 and keeps its id in $NAME, its stored form in NAME.json.
add_listed() {
  local name=$1
  shift
  expect_ok --config lists add "$@" --day "${day:-2024-06-01}"
  printf -v "$name" '%s' "$(id_of "$out")"
  cp "$out" "$scratch/$name.json"
}

# rewrite NAME KIND SED_SCRIPT: replaces the record's entry file by one holding its changed stored form.
rewrite() {
  local file=$lists_dir/$2/${!1}.dat
  local text
  text=$(sed "$3" "$scratch/$1.json")
  local length=$(($(printf '%s' "$text" | LC_ALL=C wc -c) + 23))
  { LC_ALL=C printf '%-1024s' "record:1024:$length"$'\n'; printf '\n<!*****************!>\n%s' "$text"; } >"$file"
}

# owns TASK_ID TAG: the links member of an owner holding one link to the task with the tag.
owns() {
  printf '"_links":[{"_id":"link-%s","_recordId":"%s","_title":"","_type":"task","_description":"","_tags":["%s"],"_createDate":1}]' \
    "$1" "$1" "$2"
}

add_listed loose task --title Loose
add_listed of_project task --title "Of project"
add_listed of_archived task --title "Of archived project"
add_listed done task --title Done
add_listed of_meeting task --title "Of meeting"
add_listed project project --title Open
add_listed archived project --title Archived
add_listed finished project --title Finished
add_listed meeting meeting --title Weekly
day=2024-06-02 add_listed nameless person --first-name Ann --last-name Lee
day=2024-06-02 add_listed later note --title Later
rewrite project project "s/\"_links\":\[\]/$(owns "$of_project" ProjectTask)/"
rewrite archived project "s/\"_links\":\[\]/$(owns "$of_archived" ProjectTask)/; s/\"_active\":1/\"_active\":0/"
rewrite meeting meeting "s/\"_links\":\[\]/$(owns "$of_meeting" MeetingTask)/"
rewrite done task 's/"completed":false/"completed":true/'
rewrite finished project 's/"completed":false/"completed":true/'
rewrite nameless person 's/"firstName":"Ann"/"firstName":""/'
cp "$lists_dir/person/$nameless.dat" "$scratch/nameless.dat"
expect_ok --config lists rebuild-index
[ "$(cat "$out")" = '{"indexed":11}' ] || fail "the list set was not indexed whole"

expect_ok --config lists tasks
[ "$(ids)" = "$loose $of_archived " ] || fail "tasks lists $(ids)"
expect_ok --config lists tasks --completed
[ "$(ids)" = "$done " ] || fail "tasks --completed lists $(ids)"
expect_ok --config lists projects
[ "$(ids)" = "$project " ] || fail "projects lists $(ids)"
expect_ok --config lists projects --completed
[ "$(ids)" = "$finished " ] || fail "projects --completed lists $(ids)"
expect_ok --config lists day 2024-06-01
[ "$(ids)" = "$meeting $finished $project $done $of_archived $loose " ] || fail "day lists $(ids)"
expect_ok --config lists day 2024-06-01 --all
[ "$(ids)" = "$meeting $finished $project $of_meeting $done $of_archived $of_project $loose " ] ||
  fail "day --all lists $(ids)"
grep -q '"_links":\[{.*"_tags":\["ProjectTask"\]' "$out" || fail "day does not print the stored links"

# A person stored without a first name cannot be printed; the rest of the day still is.
run --config lists day 2024-06-02
[ "$status" -eq 1 ] || fail "a day with an unprintable record exited with $status"
[ "$(ids)" = "$later " ] || fail "the rest of the day was not listed: $(ids)"
grep -q "$nameless.*First name is required" "$err" || fail "the person left out is not named with the reason"
cmp -s "$lists_dir/person/$nameless.dat" "$scratch/nameless.dat" || fail "listing changed the person's entry file"
run --config lists people
[ "$status" -eq 1 ] || fail "people with an unprintable person exited with $status"
grep -q "$nameless.*First name is required" "$err" || fail "people does not name the person it left out"

# Letter groups and children, as the people and organizations pages list them.
expect_ok add person --first-name Wei --last-name Zhang --day 2024-07-01
zhang=$(id_of "$out")
expect_ok add person --first-name Ann --last-name young --day 2024-07-01
young=$(id_of "$out")
expect_ok add person --first-name Nine --last-name 9ers --day 2024-07-01
expect_ok add org --title Acme --day 2024-07-01
acme=$(id_of "$out")
expect_ok add org --title "acme Labs" --day 2024-07-01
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
expect_status 1 day 2024-04-02
grep -q "$store_file" "$err" || fail "the error does not name the broken store.json"
[ "$(cat "$store_file")" = '{"theme": ' ] || fail "the broken store.json was overwritten"

finish "orlyth-cli smoke test passed"
