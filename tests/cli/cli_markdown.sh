#!/usr/bin/env bash
# orlyth-cli export and import of Markdown on a scratch home directory: a folder per kind with one
# file per record, and the files of a note program read back as notes.
# Usage: cli_markdown.sh PATH_OF_ORLYTH_CLI SCRATCH_DIR
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/cli_helpers.sh"

day=2024-04-02
expect_ok add note --title "Plan: Q2/Q3" --day $day
note=$(id_of "$out")
expect_ok add meeting --title "Sync" --day $day
meeting=$(id_of "$out")
expect_ok link "$meeting" "$note" --tag Link

expect_ok export --format markdown "$scratch/md"
[ "$(lines)" -eq 2 ] || fail "export printed $(lines) lines"
grep -qF "{\"id\":\"$note\",\"file\":\"$scratch/md/notes/Plan- Q2-Q3.md\"}" "$out" || fail "export does not name the note's file"
[ -f "$scratch/md/meetings/Sync.md" ] || fail "the meeting has no file"
grep -qxF '  - "[[Plan: Q2/Q3]]"' "$scratch/md/meetings/Sync.md" || fail "the meeting's link: $(cat "$scratch/md/meetings/Sync.md")"
expect_status 2 export --format markdown --kind task "$scratch/tasks"
grep -q "is note or meeting or project" "$err" || fail "a kind Markdown export does not hold is not refused clearly"

# A note program's folder: front matter, headings and lists; the export's meeting is no note.
mkdir -p "$scratch/vault/daily"
printf -- '---\ntitle: Reading list\ndate: 2023-07-09\n---\n# Books\n- [ ] *Dune*\n' >"$scratch/vault/daily/list.md"
printf 'No title here\n' >"$scratch/vault/loose.md"
cp "$scratch/md/meetings/Sync.md" "$scratch/vault/"
expect_ok import --dry-run "$scratch/vault"
grep -c '"action":"created"' "$out" | grep -qx 2 || fail "the dry run: $(cat "$out")"
expect_ok day 2023-07-09
[ "$(lines)" -eq 0 ] || fail "a dry run wrote a note"
expect_ok import "$scratch/vault"
grep -q '"kind":"note","title":"Reading list","action":"created"' "$out" || fail "the front matter's title: $(cat "$out")"
grep -q '"kind":"note","title":"loose","action":"created"' "$out" || fail "the file name as title: $(cat "$out")"
grep -q '"kind":"meeting","title":"Sync","action":"skipped"' "$out" || fail "the meeting's file is not skipped: $(cat "$out")"
expect_ok day 2023-07-09
grep -qF '"notes":"[{\"insert\":\"Books\"},{\"insert\":\"\\n\",\"attributes\":{\"header\":1}},{\"insert\":\"Dune\",\"attributes\":{\"italic\":true}},{\"insert\":\"\\n\",\"attributes\":{\"list\":\"unchecked\"}}]"' "$out" \
  || fail "the note's text: $(cat "$out")"
expect_ok import "$scratch/vault"
[ "$(grep -c '"action":"skipped"' "$out")" -eq 3 ] || fail "a second import is not all skipped: $(cat "$out")"

finish "orlyth-cli export and import of Markdown work"
