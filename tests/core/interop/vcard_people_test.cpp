/*
 * Checks how people and organizations are turned into vCards and back. Records are built from JSON
 * maps, made into cards by personCard or orgCard and written to bytes; most tests then read those
 * bytes again and compare the resulting Contact with the record. Other tests start from
 * hand-written cards, to pin where values without a field go, which cards are refused and how
 * record ids are derived. Wherever bytes become a Contact they pass through onlyCard, so a reading
 * problem fails there and not as a puzzling field difference.
 */
#include "core/interop/import_items.h"
#include "core/interop/vcard_people.h"
#include "core/records/notes_document.h"
#include "core/records/org_record.h"
#include "core/records/person_record.h"

#include <QDateTime>
#include <QTimeZone>
#include <QUuid>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

using ::testing::HasSubstr;

namespace {

using Fields = std::map<std::string, QString>;

// These names are both JSON keys in personWith and lookup keys in fieldOf. A name added here needs
// an entry in fieldOf too, or its at() throws.
const char* const kPersonFields[] = { "firstName", "lastName",  "middleName",  "workTitle", "company",
                                      "email",     "workPhone", "mobilePhone", "website",   "birthday" };

// Takes the map of a fresh Person as a template and parses it back into a record, so keys not
// touched here keep the values a new person has.
std::shared_ptr<Person> personWith(const Fields& fields, const QString& notesText = {})
{
    auto map = std::make_shared<Person>()->toMap();
    // Blanked first, so that a field the test does not name is empty whatever a new Person holds.
    for (const char* key : kPersonFields)
        map[key] = "";
    // toStdString gives UTF-8, which dump() needs to carry names such as "Zoë" through the JSON
    // text.
    for (const auto& [key, value] : fields)
        map[key] = value.toStdString();
    // A record holds its notes as a document, not as plain text, so the text is converted before
    // it goes into the map.
    map["notes"] = notes_document::fromPlainText(notesText).toStdString();
    auto person = std::dynamic_pointer_cast<Person>(
        KSRecord::getRecord(QString::fromStdString(map.dump()), RecordKind::Person));
    person->suppressUpdates = true;
    // The title is not among the keys set above; it is derived here from the names that were just
    // loaded.
    person->updateTitleFromNames();
    return person;
}

// Uses EXPECT and value(0) because ASSERT needs a function that returns void: with no card read,
// the test is marked failed and goes on with an empty Card instead of indexing past the end.
vcard::Card onlyCard(const QByteArray& bytes)
{
    const vcard::ReadResult read = vcard::read(bytes);
    EXPECT_TRUE(read.problems.isEmpty()) << read.problems.value(0).reason.toStdString();
    EXPECT_EQ(read.cards.size(), 1);
    return read.cards.value(0);
}

// Takes a card written with bare \n and gives it CRLF line ends. The text must not hold \r\n
// already, since that would become \r\r\n. A CardContentError passes through to the caller, which
// the tests of refused cards rely on.
vcard_people::Contact contactOf(const char* card)
{
    QByteArray bytes(card);
    bytes.replace("\n", "\r\n");
    return vcard_people::contactFromCard(onlyCard(bytes));
}

QString fieldOf(const vcard_people::Contact& contact, const std::string& key)
{
    const std::map<std::string, QString> values {
        { "firstName", contact.firstName },   { "lastName", contact.lastName },
        { "middleName", contact.middleName }, { "workTitle", contact.workTitle },
        { "company", contact.company },       { "email", contact.email },
        { "workPhone", contact.workPhone },   { "mobilePhone", contact.mobilePhone },
        { "website", contact.website },       { "birthday", contact.birthday },
    };
    return values.at(key);
}

// The notes are plain text and the photo is raw bytes; an empty photo means that the person has
// none.
struct RoundTripCase
{
    const char* name;
    Fields fields;
    QString notes;
    QByteArray photo;
};

TEST(VCardPeople, ExportThenImportGivesThePersonsFields)
{
    // The length 8 covers the PNG signature. With the 300 bytes after it the photo has 308 bytes,
    // or 412 Base64 characters, far more than one folded line can hold.
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(300, '\x7f');
    // The last case mixes separators, backslashes and characters of several bytes, and its
    // birthday is no date at all: it must come back word for word.
    const RoundTripCase cases[] = {
        { "every field",
          { { "firstName", "Ann" },
            { "lastName", "Smith" },
            { "middleName", "Marie" },
            { "workTitle", "Engineer" },
            { "company", "Acme" },
            { "email", "ann@example.com" },
            { "workPhone", "+1 555 0100" },
            { "mobilePhone", "+1 555 0199" },
            { "website", "https://example.com/ann?a=1&b=2" },
            { "birthday", "1990-03-05" } },
          QStringLiteral("Met at the fair"),
          png },
        { "only the names", { { "firstName", "Bo" }, { "lastName", "Lee" } }, QString(), QByteArray() },
        { "text that needs escaping and folding",
          { { "firstName", "Zoë" },
            { "lastName", "O;Brien, Jr." },
            { "workTitle", "R&D, tools; \\ backslash" },
            { "company", "Müller; Söhne, GmbH" },
            { "birthday", "around March" } },
          QStringLiteral("Line one, with a comma; and a semicolon\nLine two ✓ 😀 ").repeated(5),
          QByteArray() },
    };
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto person = personWith(c.fields, c.notes);
        vcard_people::PersonExtras extras;
        if (!c.photo.isEmpty())
            extras.photoBase64 = QString::fromLatin1(c.photo.toBase64());
        const QByteArray bytes = vcard::write(vcard_people::personCard(*person, extras));

        const vcard_people::Contact contact = vcard_people::contactFromCard(onlyCard(bytes));
        EXPECT_EQ(contact.kind, RecordKind::Person);
        // The UID written into the card leads back to the id of the record it came from.
        EXPECT_EQ(vcard_people::exportedRecordId(contact.uid), person->id());
        // A field the case leaves out is expected to be empty, so a value that lands in the wrong
        // field is caught as well.
        for (const char* key : kPersonFields)
            EXPECT_EQ(fieldOf(contact, key), c.fields.count(key) ? c.fields.at(key) : QString()) << key;
        // Compared as documents, the form the record holds. Any line the import added to the notes
        // would show up here.
        EXPECT_EQ(notes_document::fromPlainText(contact.notesText), person->notes());
        EXPECT_EQ(QByteArray::fromBase64(contact.photoBase64.toLatin1()), c.photo);
    }
}

TEST(VCardPeople, TheRevisionIsTheLastSaveInUtcToTheSecond)
{
    // Milliseconds are rounded down, not towards zero: 999 stays in second 0, while -1 belongs to
    // the last second of 1969. The last two rows are the first second of year 1 and the last of
    // year 9999, the range that four year digits can show.
    const std::pair<qint64, QByteArray> cases[] = {
        { 0, "19700101T000000Z" },
        { 999, "19700101T000000Z" },
        { -1, "19691231T235959Z" },
        { 1718000045123, "20240610T061405Z" },
        { -62135596800000, "00010101T000000Z" },
        { 253402300799999, "99991231T235959Z" },
    };
    for (const auto& [millis, expected] : cases) {
        SCOPED_TRACE(millis);
        OrderedJson map = personWith({ { "firstName", "Ann" } })->storedMap();
        // The time is put into the stored map and loaded with the record, so the test decides it
        // to the millisecond.
        map["_lastUpdateDate"] = millis;
        const auto person = std::dynamic_pointer_cast<Person>(KSRecord::getRecord(map, RecordKind::Person));
        const QByteArray bytes = vcard::write(vcard_people::personCard(*person, {}));
        // The line ends on both sides make the whole line match, so a fraction of a second or a
        // missing Z would fail.
        EXPECT_TRUE(bytes.contains("\r\nREV:" + expected + "\r\n")) << bytes.constData();
    }
}

TEST(VCardPeople, APersonsCardCarriesManagerOrganizationsAndRevision)
{
    const auto person
        = personWith({ { "firstName", "Ann" }, { "lastName", "Smith" }, { "company", "Acme" } });
    vcard_people::PersonExtras extras;
    extras.managerId = QStringLiteral("0b7d0e52-52c4-4e4a-9d3c-5c2f7b1b8e11");
    // "ACME" differs from the company "Acme" only in case, so it must not give a second ORG line;
    // "Chess Club" gets one, marked as a membership.
    extras.memberOf = { QStringLiteral("ACME"), QStringLiteral("Chess Club") };
    // The leading bytes are those of a JPEG file, and the card is expected to name image/jpeg
    // accordingly.
    extras.photoBase64 = QString::fromLatin1(QByteArray("\xFF\xD8\xFF\xE0rest").toBase64());
    const QByteArray bytes = vcard::write(vcard_people::personCard(*person, extras));
    EXPECT_TRUE(bytes.contains("\r\nORG:Acme\r\nORG;TYPE=member:Chess Club\r\n")) << bytes.constData();
    EXPECT_TRUE(
        bytes.contains("\r\nRELATED;TYPE=co-worker:urn:uuid:0b7d0e52-52c4-4e4a-9d3c-5c2f7b1b8e11\r\n"));
    EXPECT_TRUE(bytes.contains("\r\nPHOTO:data:image/jpeg;base64,"));
    // This test does not set the time of the last save, so the expected text is computed from the
    // record.
    EXPECT_TRUE(bytes.contains("\r\nREV:"
                               + QDateTime::fromMSecsSinceEpoch(person->lastUpdateDate(), QTimeZone::utc())
                                     .toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"))
                                     .toLatin1()));

    const vcard_people::Contact contact = vcard_people::contactFromCard(onlyCard(bytes));
    // The manager comes back as the UID in the card, prefix included, and not as a bare record id.
    EXPECT_EQ(contact.managerUid, QStringLiteral("urn:uuid:") + extras.managerId);
    EXPECT_EQ(contact.organizations, QStringList({ QStringLiteral("Acme"), QStringLiteral("Chess Club") }));
    EXPECT_EQ(contact.company, QStringLiteral("Acme"));

    // A member of an organization who names no company of their own comes back without one.
    const auto member = personWith({ { "firstName", "Bo" }, { "lastName", "Lee" } });
    // The extras are filled by position, so the list of organizations has to stay the third member
    // of PersonExtras.
    const vcard_people::Contact memberContact = vcard_people::contactFromCard(onlyCard(vcard::write(
        vcard_people::personCard(*member, { std::nullopt, QString(), { QStringLiteral("Acme") } }))));
    EXPECT_EQ(memberContact.organizations, QStringList { QStringLiteral("Acme") });
    EXPECT_EQ(memberContact.company, QString());
}

TEST(VCardPeople, AnOrganizationsCardIsOfKindOrg)
{
    auto map = std::make_shared<Organization>()->storedMap();
    // The comma has to survive as part of one name, not split it in two.
    map["_title"] = "Initech, Inc.";
    map["description"] = "Makes TPS reports";
    map["notes"] = notes_document::fromPlainText(QStringLiteral("Call on Mondays")).toStdString();
    const auto organization = std::dynamic_pointer_cast<Organization>(
        KSRecord::getRecord(QString::fromStdString(map.dump()), RecordKind::Org));
    const QByteArray bytes = vcard::write(vcard_people::orgCard(*organization));
    EXPECT_TRUE(bytes.contains("\r\nKIND:org\r\n"));

    const vcard_people::Contact contact = vcard_people::contactFromCard(onlyCard(bytes));
    EXPECT_EQ(contact.kind, RecordKind::Org);
    EXPECT_EQ(contact.displayName, QStringLiteral("Initech, Inc."));
    EXPECT_EQ(contact.description, QStringLiteral("Makes TPS reports"));
    EXPECT_EQ(contact.notesText, QStringLiteral("Call on Mondays"));
}

TEST(VCardPeople, WhatHasNoFieldIsKeptInTheNotes)
{
    const auto contact = contactOf(
        "BEGIN:VCARD\nVERSION:3.0\nN:Smith;Ann;;Dr.;\nFN:Dr. Ann Smith\n"
        "EMAIL;TYPE=INTERNET,HOME:home@example.com\n"
        "EMAIL;TYPE=INTERNET,WORK,pref:work@example.com\n"
        "item1.EMAIL;TYPE=INTERNET:other@example.com\nitem1.X-ABLabel:_$!<Other>!$_\n"
        "TEL;TYPE=CELL:+1 555 0199\nTEL;TYPE=WORK,VOICE:+1 555 0100\nTEL;TYPE=WORK,FAX:+1 555 0101\n"
        "TEL;TYPE=HOME:+1 555 0102\nADR;TYPE=HOME:;;1 Main St;Springfield;IL;62701;USA\n"
        "X-SKYPE:ann.smith\nPHOTO;VALUE=uri:https://example.com/ann.jpg\n"
        "NOTE:Likes tea\nEND:VCARD\n");
    // There is one email field for three addresses. The one typed WORK and pref gets it although
    // it comes second; the others move to the notes.
    EXPECT_EQ(contact.email, QStringLiteral("work@example.com"));
    EXPECT_EQ(contact.mobilePhone, QStringLiteral("+1 555 0199"));
    // The fax number is typed WORK too, but it is not taken as the work phone.
    EXPECT_EQ(contact.workPhone, QStringLiteral("+1 555 0100"));
    EXPECT_TRUE(contact.photoBase64.isEmpty());
    // The card's own note comes first, then a blank line and the leftovers. Emails follow the rest
    // although they stand early in the card. INTERNET is not shown as a type, the label
    // "_$!<Other>!$_" is reduced to "Other", and the address skips its two empty leading parts.
    EXPECT_EQ(contact.notesText,
              QStringLiteral("Likes tea\n\n"
                             "Name prefix: Dr.\n"
                             "Phone (work, fax): +1 555 0101\n"
                             "Phone (home): +1 555 0102\n"
                             "Address (home): 1 Main St, Springfield, IL, 62701, USA\n"
                             "X-SKYPE: ann.smith\n"
                             "Photo: https://example.com/ann.jpg\n"
                             "Email (home): home@example.com\n"
                             "Email (Other): other@example.com"));
}

TEST(VCardPeople, PhotosNamesAndKindsAsOtherProgramsWriteThem)
{
    // Without an N property the names come from FN, "Bo Lee" giving Bo and Lee. The birthday loses
    // its time of day.
    const auto embedded
        = contactOf("BEGIN:VCARD\nVERSION:3.0\nFN:Bo Lee\nPHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRg==\n"
                    "BDAY:1985-04-12T00:00:00Z\nEND:VCARD\n");
    EXPECT_EQ(embedded.firstName, QStringLiteral("Bo"));
    EXPECT_EQ(embedded.lastName, QStringLiteral("Lee"));
    EXPECT_EQ(embedded.photoBase64, QStringLiteral("/9j/4AAQSkZJRg=="));
    EXPECT_EQ(embedded.birthday, QStringLiteral("1985-04-12"));

    // The data URI is reduced to its Base64 part, and a birthday without a year is kept as
    // written.
    const auto dataUri
        = contactOf("BEGIN:VCARD\nVERSION:4.0\nN:Lee;Bo;;;\nPHOTO:data:image/png;base64,iVBORw0KGgo=\n"
                    "BDAY:--0412\nEND:VCARD\n");
    EXPECT_EQ(dataUri.photoBase64, QStringLiteral("iVBORw0KGgo="));
    EXPECT_EQ(dataUri.birthday, QStringLiteral("--0412"));

    const auto uris = contactOf("BEGIN:VCARD\nVERSION:4.0\nN:Lee;Bo;;;\n"
                                "TEL;VALUE=uri;PREF=1;TYPE=\"voice,cell\":tel:+1-555-555-5555\nEND:VCARD\n");
    EXPECT_EQ(uris.mobilePhone, QStringLiteral("+1-555-555-5555"));

    // A photo that cannot be decoded does not refuse the card; the notes say what was lost.
    const auto broken = contactOf("BEGIN:VCARD\nVERSION:3.0\nN:Lee;Bo;;;\nPHOTO;ENCODING=b:***\nEND:VCARD\n");
    EXPECT_TRUE(broken.photoBase64.isEmpty());
    EXPECT_THAT(broken.notesText.toStdString(), HasSubstr("Photo: the embedded photo is not Base64 data"));

    // The first card has no KIND: its N is blank and its ORG repeats the FN. The second states its
    // kind outright.
    EXPECT_EQ(contactOf("BEGIN:VCARD\nVERSION:3.0\nN:;;;;\nFN:Acme\nORG:Acme;\nEND:VCARD\n").kind,
              RecordKind::Org);
    EXPECT_EQ(contactOf("BEGIN:VCARD\nVERSION:4.0\nKIND:org\nFN:Acme Labs\nEND:VCARD\n").kind,
              RecordKind::Org);

    // Caught by hand because the message matters as well as the type: it has to name the contact.
    // FAIL is reached when nothing was thrown.
    try {
        contactOf("BEGIN:VCARD\nVERSION:3.0\nN:Smith;;;;\nEND:VCARD\n");
        FAIL() << "a person without a first name was read";
    } catch (const CardContentError& error) {
        EXPECT_THAT(error.what(), HasSubstr("Smith has no first name"));
    }
    EXPECT_THROW(contactOf("BEGIN:VCARD\nVERSION:3.0\nTEL:1\nEND:VCARD\n"), CardContentError);

    // A shown name that is not just the first and last name would be lost, so it goes to the
    // notes.
    EXPECT_EQ(contactOf("BEGIN:VCARD\nVERSION:3.0\nN:Lee;Bo;;;\nFN:Bobby (work)\nEND:VCARD\n").notesText,
              QStringLiteral("Shown as: Bobby (work)"));
}

TEST(VCardPeople, RecordIdsFollowTheUidOrTheFileAndName)
{
    // With a UID, the file and the name play no part: another file and another name give the same
    // id.
    const QString byUid = import_items::recordIdFor(QStringLiteral("abc-123"), QStringLiteral("/a.vcf"),
                                                    QStringLiteral("Ann"));
    EXPECT_EQ(
        byUid,
        import_items::recordIdFor(QStringLiteral("abc-123"), QStringLiteral("/b.vcf"), QStringLiteral("Bo")));
    // Version 5 is made by hashing a name, so equal input gives an equal id on every import.
    EXPECT_EQ(QUuid(byUid).version(), QUuid::Sha1);
    // Without a UID, the same file and name give the same id again, and another file gives a
    // different one.
    const QString byName
        = import_items::recordIdFor(QString(), QStringLiteral("/a.vcf"), QStringLiteral("Ann"));
    EXPECT_EQ(byName, import_items::recordIdFor(QString(), QStringLiteral("/a.vcf"), QStringLiteral("Ann")));
    EXPECT_NE(byName, import_items::recordIdFor(QString(), QStringLiteral("/b.vcf"), QStringLiteral("Ann")));
    EXPECT_NE(byName, byUid);

    EXPECT_EQ(vcard_people::exportedRecordId(QStringLiteral("urn:uuid:0B7D0E52-52C4-4E4A-9D3C-5C2F7B1B8E11")),
              QStringLiteral("0b7d0e52-52c4-4e4a-9d3c-5c2f7b1b8e11"));
    // The prefix and a well-formed UUID are both required: path text, a UUID without the prefix
    // and a prefix with nothing after it each give no id.
    for (const char* uid :
         { "urn:uuid:../../etc/passwd", "0b7d0e52-52c4-4e4a-9d3c-5c2f7b1b8e11", "urn:uuid:" })
        EXPECT_EQ(vcard_people::exportedRecordId(QString::fromLatin1(uid)), std::nullopt) << uid;
}

} // namespace
