#!/usr/bin/env bash
# orlyth-cli export and import of vCard files on a scratch home directory: exported files as another
# vCard reader (Python's vobject) sees them, imports of what phones and address books write, re-imports
# that update instead of duplicating, dry runs that write nothing, and bad files reported by line.
# Usage: cli_vcard.sh PATH_OF_ORLYTH_CLI SCRATCH_DIR
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/cli_helpers.sh"

fixtures=$(cd "$(dirname "${BASH_SOURCE[0]}")/../fixtures/vcard" && pwd)
# The Debian packages' Python, where python3-vobject is installed.
python=/usr/bin/python3

day=2024-04-02
add() {
  expect_ok add "$@" --day $day
  id_of "$out"
}
ann=$(add person --first-name Ann --last-name Smith --set email=ann@example.com --set "workPhone=+1 555 0100" \
  --set "mobilePhone=+1 555 0199" --set birthday=1990-03-05 --set "workTitle=Engineer, tools" \
  --set "notes=Met at the fair; likes tea, not coffee")
bo=$(add person --first-name Bo --last-name Lee --set company=Initech)
old=$(add person --first-name Cy --last-name Old)
acme=$(add org --title Acme --set "description=Makes anvils")
expect_ok edit "$bo" --manager "$ann"
expect_ok link "$acme" "$ann" --tag Member
expect_ok edit "$old" --archive
expect_ok add note --title "Not a contact" --day $day

# vcard_fields FILE: what vobject reads, one line per card: uid|fn|n|org|title|emails|tels|bday|note|related|kind.
vcard_fields() {
  "$python" - "$1" <<'EOF'
import sys, vobject
with open(sys.argv[1], newline="") as f:
    text = f.read()
assert "\r\n" in text and "\n" not in text.replace("\r\n", ""), "line ends are not CRLF"
for card in vobject.readComponents(text):
    c = card.contents
    one = lambda key: c[key][0].value if key in c else ""
    n = c["n"][0].value if "n" in c else None
    tels = ",".join(t.value + "/" + "+".join(t.params.get("TYPE", [])) for t in c.get("tel", []))
    print("|".join([one("uid"), one("fn"), f"{n.family};{n.given}" if n else "",
                    ",".join(";".join(o.value) for o in c.get("org", [])), one("title"),
                    ",".join(e.value for e in c.get("email", [])), tels, one("bday"), one("note"),
                    one("related"), one("kind")]))
EOF
}

# Export: the active people, read back by another program.
expect_ok export --kind person "$scratch/people.vcf"
[ "$(lines)" -eq 2 ] || fail "export of people printed $(lines) lines"
grep -q "{\"id\":\"$ann\",\"file\":\"$scratch/people.vcf\"}" "$out" || fail "export does not name Ann and the file"
vcard_fields "$scratch/people.vcf" >"$scratch/fields" || fail "vobject cannot read the export"
[ "$(wc -l <"$scratch/fields")" -eq 2 ] || fail "vobject reads $(wc -l <"$scratch/fields") cards"
grep -qxF "urn:uuid:$ann|Ann Smith|Smith;Ann|Acme|Engineer, tools|ann@example.com|+1 555 0100/work+voice,+1 555 0199/cell|19900305|Met at the fair; likes tea, not coffee||" \
  "$scratch/fields" || fail "Ann's card: $(grep "$ann" "$scratch/fields")"
grep -qxF "urn:uuid:$bo|Bo Lee|Lee;Bo|Initech||||||urn:uuid:$ann|" "$scratch/fields" \
  || fail "Bo's card: $(grep "$bo" "$scratch/fields")"

expect_ok export --kind person --archived "$scratch/all.vcf"
[ "$(lines)" -eq 3 ] && grep -q "$old" "$out" || fail "--archived did not add the archived person"
expect_ok export --kind org "$scratch/orgs.vcf"
vcard_fields "$scratch/orgs.vcf" >"$scratch/fields"
grep -qxF "urn:uuid:$acme|Acme||Acme|||||||org" "$scratch/fields" || fail "Acme's card: $(cat "$scratch/fields")"
expect_ok export --day $day "$scratch/day.vcf"
[ "$(lines)" -eq 3 ] && grep -q "$acme" "$out" || fail "an export of the day wrote $(lines) records"
expect_ok export --day 2024-04-03 "$scratch/none.vcf"
[ "$(lines)" -eq 0 ] && [ -f "$scratch/none.vcf" ] || fail "an export of a day without people"

expect_status 2 export --format csv "$scratch/x.csv"
grep -q "the formats export writes are vcard, icalendar and markdown" "$err" || fail "an unknown format is not refused clearly"
expect_status 2 export --kind task "$scratch/x.vcf"
[ ! -e "$scratch/x.vcf" ] || fail "a refused export wrote its file"

# What Orlyth exported comes back onto the same records, unchanged; Bo's company becomes an
# organization with Bo as its member, as every ORG of an imported card does.
expect_ok import "$scratch/people.vcf" "$scratch/orgs.vcf"
[ "$(grep -c '"action":"skipped"' "$out")" -eq 3 ] || fail "a re-import of the export changed records"
grep -q '"kind":"org","title":"Initech","action":"created"' "$out" || fail "Bo's company did not become an organization"
[ "$(lines)" -eq 4 ] || fail "the re-import of the export reported $(lines) items"

# snapshot: every entry file with its checksum, to see that nothing was written.
snapshot() { find "$docs" -name '*.dat' -exec md5sum {} + | sort; }
people_count() { "$cli" people | wc -l | tr -d ' '; }

# A card without UID is known again by its file and its name: the phone's file is imported from one place.
phone=$scratch/phone.vcf
cp "$fixtures/phone_2_1.vcf" "$phone"

# A dry run tells what an import would do and writes nothing.
before=$(snapshot)
expect_ok import --dry-run "$phone"
[ "$(grep -c '"action":"created"' "$out")" -eq 3 ] || fail "the dry run would create $(grep -c created "$out") records"
grep -q '"title":"Initech","action":"updated","reason":"a new member"' "$out" || fail "the dry run does not tell of Initech"
[ "$(snapshot)" = "$before" ] || fail "the dry run wrote entry files"

# A phone's vCard 2.1: quoted-printable names, typed phones, ORG joining the organization of the name.
expect_ok import "$phone"
[ "$(grep -c '"action":"created"' "$out")" -eq 3 ] || fail "the phone's cards were not all created"
juergen=$(sed -n 's/^{"id":"\([^"]*\)","kind":"person","title":"Müller, Jürgen".*/\1/p' "$out")
[ -n "$juergen" ] || fail "no person Müller, Jürgen"
expect_ok show "$juergen"
"$python" - "$out" <<'EOF' || fail "Jürgen's fields: $(cat "$out")"
import json, sys
r = json.load(open(sys.argv[1]))
assert (r["firstName"], r["lastName"], r["workTitle"]) == ("Jürgen", "Müller", "Geschäftsführer"), r
assert (r["mobilePhone"], r["workPhone"], r["email"]) == ("+49 170 1234567", "+49 30 1234560", "juergen.mueller@example.de"), r
notes = json.loads(r["notes"])[0]["insert"]
assert "Am liebsten montags, nie vor neun." in notes and "Phone (home): +49 30 9876543" in notes, notes
EOF
# Initech is found by its name, not made again: it has both members.
expect_ok orgs
[ "$(grep -c '"_title":"Initech"' "$out")" -eq 1 ] || fail "Initech was made $(grep -c Initech "$out") times"
grep '"_title":"Initech"' "$out" | grep "$bo" | grep -q "$juergen" || fail "Bo and Jürgen are not both members of Initech"

# The same file again updates nothing and adds nobody; a changed card updates its record.
count=$(people_count)
expect_ok import "$phone"
[ "$(grep -c '"action":"skipped"' "$out")" -eq 3 ] && ! grep -q created "$out" || fail "a re-import created records"
sed -i 's/juergen.mueller@example.de/jm@example.de/' "$phone"
expect_ok import "$phone"
grep -q "\"id\":\"$juergen\",\"kind\":\"person\",\"title\":\"Müller, Jürgen\",\"action\":\"updated\"" "$out" \
  || fail "a changed card did not update its record"
expect_ok show "$juergen"
grep -q '"email":"jm@example.de"' "$out" || fail "the update did not change the email"
[ "$(people_count)" -eq "$count" ] || fail "re-imports changed the number of people"

# A desktop address book's 3.0: grouped emails, a company card, a folded photo that comes out again.
expect_ok import "$fixtures/address_book_3_0.vcf"
astrid=$(sed -n 's/^{"id":"\([^"]*\)","kind":"person","title":"Lindqvist, Astrid".*/\1/p' "$out")
grep -q '"kind":"org","title":"Northwind Traders","action":"created"' "$out" || fail "the company card is no organization"
[ "$(grep -c Northwind "$out")" -eq 1 ] || fail "Northwind is reported twice"
expect_ok export --kind person "$scratch/again.vcf"
"$python" - "$scratch/again.vcf" "$astrid" <<'EOF' || fail "Astrid's exported card"
import base64, sys, vobject
cards = {c.uid.value: c for c in vobject.readComponents(open(sys.argv[1], newline="").read())}
astrid = cards["urn:uuid:" + sys.argv[2]]
assert astrid.n.value.additional == "Maria" and astrid.email.value == "astrid@northwind.example"
assert astrid.url.value == "https://northwind.example/astrid"
# vobject reads PHOTO as a 3.0 text and stops at the data URI's comma: the line itself is checked.
text = open(sys.argv[1], newline="").read().replace("\r\n ", "")
card = text[text.index("UID:urn:uuid:" + sys.argv[2]) - 3000:].split("BEGIN:VCARD")[-1]
photo = next(line[len("PHOTO:"):] for line in card.split("\r\n") if line.startswith("PHOTO:"))
assert photo.startswith("data:image/png;base64,"), photo[:40]
assert base64.b64decode(photo.split(",", 1)[1]).startswith(b"\x89PNG")
assert "Email (Other): astrid.l@mail.example" in astrid.note.value, astrid.note.value
EOF

# A directory: every .vcf below it; cards with a UID are known again wherever their file lies.
mkdir -p "$scratch/book/old"
cp "$fixtures/address_book_3_0.vcf" "$scratch/book/old/contacts.VCF"
expect_ok import "$scratch/book"
[ "$(lines)" -eq 2 ] && [ "$(grep -c '"action":"skipped"' "$out")" -eq 2 ] || fail "the directory's cards were not all skipped"

# Bad files: each bad card named with its line, the good ones imported all the same.
printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nN:Good;Gina;;;\r\nEND:VCARD\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nN:Cut;Carl;;;\r\n' \
  >"$scratch/cut.vcf"
: >"$scratch/empty.vcf"
head -c 3000 /dev/urandom >"$scratch/binary.vcf"
printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nN:Bad;\xff\xfe;;;\r\nEND:VCARD\r\n' >"$scratch/utf8.vcf"
run import "$scratch/cut.vcf" "$scratch/empty.vcf" "$scratch/binary.vcf" "$scratch/utf8.vcf"
[ "$status" -eq 1 ] || fail "an import with bad cards exited with $status"
grep -q '"title":"Good, Gina","action":"created"' "$out" || fail "the good card beside a bad one was not imported"
grep -qF "cut.vcf: line 5: the card has no END:VCARD" "$out" || fail "the card without END is not reported"
grep -qF "empty.vcf: the file is empty" "$out" || fail "the empty file is not reported"
grep -qF "binary.vcf: line 1: no BEGIN:VCARD: this is not a vCard file" "$out" || fail "the binary file is not reported"
grep -qF "utf8.vcf: line 3: the text is not valid UTF-8 in the N property" "$out" || fail "broken UTF-8 is not reported"
grep -q "4 items could not be imported" "$err" || fail "the failures are not counted: $(cat "$err")"

expect_status 2 import "$scratch/notes.md"
expect_status 2 import "$fixtures/.gitattributes"
grep -q "import reads .vcf, .ics and .md files" "$err" || fail "a file of another kind is not refused clearly"

finish "orlyth-cli export and import of vCard files work"
