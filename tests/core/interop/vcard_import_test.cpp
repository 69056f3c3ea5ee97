/*
 * Checks that vCards become people and organizations, and that they go out again as cards. A test
 * writes a file, imports it and compares the reported items with what the store then holds;
 * several import the file again to see that records are matched and not doubled. Links need care
 * here: a manager or an organization may have its card after the people who name it, even in a
 * later batch. The importer is made anew for every import, so what a second run knows comes from
 * the store.
 */
#include "core/interop/vcard_export.h"
#include "core/interop/vcard_import.h"
#include "core/records/link_rules.h"
#include "core/records/person_record.h"
#include "core/util/atomic_file.h"
#include "support/store_fixtures.h"

#include <QMap>
#include <QTemporaryDir>

#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;

namespace {

// The same text goes into the card and is expected back from the store as the attachment, so the
// base64 form must pass through unchanged.
const QString kPhoto = QStringLiteral(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==");

// Adds a folder for the card files and short ways to write, import and look up to the store of the
// base fixture.
class VCardImportTest : public StoreFixture
{
protected:
    // Takes the text with plain "\n" and writes CRLF, the line end of vCards. Text that already
    // had "\r\n" would get a second "\r". Writing to a name used before replaces that file, which
    // is how the tests bring a changed card.
    QString writeFile(const QString& name, QByteArray text)
    {
        text.replace("\n", "\r\n");
        const QString path = files.filePath(name);
        writeFileAtomically(path, text);
        return path;
    }

    // Waits for the task before the importer goes out of scope. With dryRun the items tell what
    // would be done.
    QList<ImportItem> import(const QString& path, bool dryRun = false)
    {
        VCardImport run(store, dryRun);
        return waitForTask(run.importFile(path));
    }

    // Gives null when the record is not a person, so check the result where the kind is in doubt.
    std::shared_ptr<Person> person(const QString& id)
    {
        return std::dynamic_pointer_cast<Person>(waitForTask(store->getRecord(id)));
    }

    QTemporaryDir files;
};

// Bo's card names boss-1 before Ann's card brings that UID, so the link can only be settled once
// later cards are known. Cy names somebody whom no card describes.
TEST_F(VCardImportTest, AManagerNamedByUidAndAPhotoAreStoredWithThePerson)
{
    // The cards refer to "urn:uuid:boss-1" while Ann's UID is plain "boss-1"; the two must count
    // as the same.
    const QString path = writeFile(
        QStringLiteral("team.vcf"),
        "BEGIN:VCARD\nVERSION:4.0\nN:Lee;Bo;;;\nRELATED;TYPE=co-worker:urn:uuid:boss-1\n"
        "PHOTO:data:image/png;base64,"
            + kPhoto.toLatin1()
            + "\nUID:bo-2\nEND:VCARD\n"
              "BEGIN:VCARD\nVERSION:4.0\nN:Smith;Ann;;;\nUID:boss-1\nEND:VCARD\n"
              "BEGIN:VCARD\nVERSION:4.0\nN:Roe;Cy;;;\nRELATED;TYPE=co-worker:urn:uuid:nobody\nEND:VCARD\n");
    const QList<ImportItem> items = import(path);
    ASSERT_EQ(items.size(), 3);
    for (const ImportItem& item : items)
        EXPECT_EQ(item.action, ImportAction::Created)
            << item.title.toStdString() << item.reason.toStdString();

    // Items stand in the order of the cards, so 0 is Bo and 1 is Ann.
    const auto bo = person(items[0].id);
    const auto ann = person(items[1].id);
    ASSERT_TRUE(bo && ann);
    // The stored link holds Ann's record id, not the UID of the card.
    EXPECT_EQ(link_rules::currentTarget(*bo, LinkTag::Manager)->_recordId, ann->id());
    EXPECT_EQ(waitForTask(store->getAttachment(bo->id())), kPhoto);

    // A manager that is nowhere to be found is kept as text.
    const auto cy = person(items[2].id);
    // Without a manager the target has an empty id.
    EXPECT_TRUE(link_rules::currentTarget(*cy, LinkTag::Manager)->_recordId.isEmpty());
    EXPECT_THAT(cy->notes().toStdString(), HasSubstr("Related (co-worker): urn:uuid:nobody"));

    // The export names the manager by the UID it gives the manager's own card.
    const QString exported = files.filePath(QStringLiteral("out.vcf"));
    const ExportReport report
        = waitForTask(exportVCards(store, { { RecordKind::Person }, std::nullopt, false, {} }, exported));
    EXPECT_EQ(report.exported.size(), 3);
    // The search includes the "\r\n", so it also proves that nothing follows the id on that line.
    EXPECT_TRUE(
        readWholeFile(exported).contains("RELATED;TYPE=co-worker:urn:uuid:" + ann->id().toLatin1() + "\r\n"));
}

// Runs one card through four imports: new, changed as a dry run, changed for real, and unchanged.
// The card has no UID, so Ann has to be found again although her e-mail address differs.
TEST_F(VCardImportTest, ReimportUpdatesKeepsWhatOrlythAddedAndDryRunsWriteNothing)
{
    const QString path = writeFile(QStringLiteral("one.vcf"),
                                   "BEGIN:VCARD\nVERSION:3.0\nN:Smith;Ann;;;\n"
                                   "EMAIL:ann@example.com\nORG:Acme\nEND:VCARD\n");
    const QList<ImportItem> first = import(path);
    // One card gives two items, as its ORG line makes an organization that is reported after the
    // person.
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(first[1].kind, RecordKind::Org);
    const QString annId = first[0].id;

    // A link made in Orlyth stays when the card comes again with a change.
    auto ann = person(annId);
    const auto boss = makePerson(QStringLiteral("Bo"), QStringLiteral("Boss"));
    waitForTask(store->storeRecord(boss));
    // The edit is made on a second object built from Ann's JSON. Her entry file state is handed
    // over separately before the copy is stored, since only the JSON and the kind go into building
    // it.
    KSRecordPtr edited = KSRecord::getRecord(ann->toJson(), RecordKind::Person);
    edited->suppressUpdates = true;
    edited->setEntryFileState(ann->entryFileState());
    link_rules::setSingleTarget(*edited, { boss->id(), RecordKind::Person, QString() }, LinkTag::Manager);
    waitForTask(store->storeRecord(edited));

    writeFile(QStringLiteral("one.vcf"),
              "BEGIN:VCARD\nVERSION:3.0\nN:Smith;Ann;;;\nEMAIL:ann@acme.example\n"
              "ORG:Acme\nEND:VCARD\n");
    const QList<ImportItem> dryRun = import(path, true);
    // Only Ann is reported this time: she is already a member of Acme, so the organization does
    // not change.
    ASSERT_EQ(dryRun.size(), 1);
    EXPECT_EQ(dryRun[0].action, ImportAction::Updated);
    // The dry run says Updated, yet the stored address must still be the old one.
    EXPECT_EQ(person(annId)->email(), QStringLiteral("ann@example.com"));

    const QList<ImportItem> second = import(path);
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(second[0].id, annId);
    EXPECT_EQ(second[0].action, ImportAction::Updated);
    ann = person(annId);
    EXPECT_EQ(ann->email(), QStringLiteral("ann@acme.example"));
    // The card says nothing of a manager, and that must not remove the one set in the store.
    EXPECT_EQ(link_rules::currentTarget(*ann, LinkTag::Manager)->_recordId, boss->id());
    // Two people are Ann and her boss, and one organization is Acme: the second import added none.
    EXPECT_EQ(waitForTask(store->listRecordsByType(RecordKind::Person)).records.size(), 2);
    EXPECT_EQ(waitForTask(store->listRecordsByType(RecordKind::Org)).records.size(), 1);

    // The file is the same as in the last import, so nothing is left to write.
    const QList<ImportItem> third = import(path);
    ASSERT_EQ(third.size(), 1);
    EXPECT_EQ(third[0].action, ImportAction::Skipped);
}

TEST_F(VCardImportTest, ABadCardIsReportedAndTheOthersGoIn)
{
    // The reasons name the line on which a card begins. The cards take 4, 5, 5, 4 and 5 lines and
    // so begin at 1, 5, 10, 15 and 19, and the last one, which never ends, at 24.
    const QString path = writeFile(QStringLiteral("mixed.vcf"),
                                   "BEGIN:VCARD\nVERSION:3.0\nN:Smith;;;;\nEND:VCARD\n"
                                   "BEGIN:VCARD\nVERSION:3.0\nN:Lee;Bo;;;\nUID:x1\nEND:VCARD\n"
                                   "BEGIN:VCARD\nVERSION:3.0\nN:Lee;Bob;;;\nUID:x1\nEND:VCARD\n"
                                   "BEGIN:VCARD\nVERSION:3.0\nN:Roe;Cy;;;\nEND:VCARD\n"
                                   "BEGIN:VCARD\nVERSION:3.0\nN:Roe;Cy;;;\nTEL;CELL:2\nEND:VCARD\n"
                                   "BEGIN:VCARD\nVERSION:3.0\nN:Doe;Di;;;\n");
    const QList<ImportItem> items = import(path);
    // Failed cards have items as well, in their place, so the indexes below match the cards.
    ASSERT_EQ(items.size(), 6);
    EXPECT_EQ(items[0].action, ImportAction::Failed);
    EXPECT_EQ(items[0].reason,
              QStringLiteral("line 1: the card of Smith has no first name, which a person needs"));
    EXPECT_EQ(items[1].action, ImportAction::Created);
    // Of two cards with one UID the first is kept and the later one fails, even though the names
    // differ.
    EXPECT_EQ(items[2].action, ImportAction::Failed);
    EXPECT_EQ(items[2].reason, QStringLiteral("line 10: the card at line 5 has the same UID"));
    // Two cards of one name without a UID are two people, and stay two when the file comes again.
    EXPECT_EQ(items[3].action, ImportAction::Created);
    EXPECT_EQ(items[4].action, ImportAction::Created);
    EXPECT_NE(items[3].id, items[4].id);
    EXPECT_EQ(items[5].action, ImportAction::Failed);
    EXPECT_EQ(items[5].reason, QStringLiteral("line 24: the card has no END:VCARD"));
    // Bo and the two named Cy; the three failed cards left no record.
    EXPECT_EQ(waitForTask(store->listRecordsByType(RecordKind::Person)).records.size(), 3);

    // The failures are reported again, while the two cards of the same name each find their own
    // person.
    const QList<ImportItem> again = import(path);
    ASSERT_EQ(again.size(), 6);
    EXPECT_EQ(again[3].action, ImportAction::Skipped);
    EXPECT_EQ(again[4].action, ImportAction::Skipped);
    EXPECT_EQ(waitForTask(store->listRecordsByType(RecordKind::Person)).records.size(), 3);
}

// The people of a file who work at one organization join it together: it is written once per file
// and reported once, however many of them there are.
TEST_F(VCardImportTest, ACardWhoseRecordCannotBeWrittenFailsAndTheOthersAreWritten)
{
    // A file where the people's folder should be: no person can be written.
    writeFileAtomically(setPath + QStringLiteral("/records/person"), "in the way");
    const QString path = writeFile(QStringLiteral("mixed.vcf"),
                                   "BEGIN:VCARD\nVERSION:4.0\nKIND:org\nFN:Acme\nORG:Acme\nEND:VCARD\n"
                                   "BEGIN:VCARD\nVERSION:4.0\nN:Smith;Ann;;;\nORG:Acme\nEND:VCARD\n");
    const QList<ImportItem> items = import(path);
    ASSERT_EQ(items.size(), 2);
    // The organization goes into another folder, so the blocked one for people must not stop it.
    EXPECT_EQ(items[0].kind, RecordKind::Org);
    EXPECT_EQ(items[0].action, ImportAction::Created);
    EXPECT_EQ(items[1].kind, RecordKind::Person);
    EXPECT_EQ(items[1].action, ImportAction::Failed);
    EXPECT_THAT(items[1].reason.toStdString(), HasSubstr("line 7: Cannot create the record directory"));
    // Acme is read back from the store because the report alone would not show a link to Ann, who
    // has no record.
    const auto acme = waitForTask(store->getRecord(items[0].id));
    ASSERT_TRUE(acme);
    EXPECT_TRUE(link_rules::targetsWithTag(*acme, LinkTag::Member).isEmpty()) << "no member that was not written";
}

// Two files bring people to one organization: the first makes it, the second must find it by name
// and add to it.
TEST_F(VCardImportTest, ThePeopleOfAnOrganizationJoinItTogether)
{
    // Makes one card per family name, all with the first name Ann and without a UID, so the family
    // name alone tells them apart.
    const auto cards = [](const QStringList& names) {
        QByteArray text;
        for (const QString& name : names)
            text += "BEGIN:VCARD\nVERSION:3.0\nN:" + name.toUtf8() + ";Ann;;;\nORG:Acme\nEND:VCARD\n";
        return text;
    };
    const QList<ImportItem> first = import(writeFile(QStringLiteral("a.vcf"), cards({ "Ash", "Birch", "Cedar" })));
    // Three people and one organization. It is reported once, right after the first person who
    // names it, hence index 1.
    ASSERT_EQ(first.size(), 4);
    EXPECT_EQ(first[1].kind, RecordKind::Org);
    EXPECT_EQ(first[1].action, ImportAction::Created);
    const QString acmeId = first[1].id;
    EXPECT_EQ(link_rules::targetsWithTag(*waitForTask(store->getRecord(acmeId)), LinkTag::Member).size(), 3);

    const QList<ImportItem> second = import(writeFile(QStringLiteral("b.vcf"), cards({ "Dogwood", "Elm" })));
    ASSERT_EQ(second.size(), 3);
    EXPECT_EQ(second[1].id, acmeId);
    EXPECT_EQ(second[1].action, ImportAction::Updated);
    // The reason counts the members added by this file and not all of them: 3 were there, 2 join,
    // and the next check finds 5.
    EXPECT_EQ(second[1].reason, QStringLiteral("2 new members"));
    EXPECT_EQ(link_rules::targetsWithTag(*waitForTask(store->getRecord(acmeId)), LinkTag::Member).size(), 5);
}

// More cards than one batch reads at a time, the organization's own card and the manager's last:
// the people join that organization, not a namesake, and each has the manager.
TEST_F(VCardImportTest, AnOrganizationsCardAfterItsPeopleIsTheOneTheyJoinAcrossBatches)
{
    // Far enough over one batch that the two cards at the end are not read together with the first
    // people.
    constexpr int kPeople = 300;
    QByteArray text;
    for (int i = 0; i < kPeople; ++i) {
        text += "BEGIN:VCARD\nVERSION:3.0\nN:Worker" + QByteArray::number(i)
            + ";Ann;;;\nORG:Acme\nRELATED;TYPE=co-worker:urn:uuid:boss-1\nEND:VCARD\n";
    }
    // These come last on purpose. Boss takes index 300 and Acme 301, and the checks below rely on
    // those places.
    text += "BEGIN:VCARD\nVERSION:4.0\nN:Boss;Bea;;;\nUID:boss-1\nEND:VCARD\n"
            "BEGIN:VCARD\nVERSION:4.0\nKIND:org\nFN:Acme\nNOTE:The one\nEND:VCARD\n";
    const QList<ImportItem> items = import(writeFile(QStringLiteral("staff.vcf"), text));
    // No item is added for an organization made from the ORG lines, as Acme has a card of its own:
    // 300 people and the two last cards give 302.
    ASSERT_EQ(items.size(), kPeople + 2);
    for (const ImportItem& item : items)
        ASSERT_EQ(item.action, ImportAction::Created) << item.title.toStdString() << item.reason.toStdString();
    const ImportItem& organization = items.back();
    EXPECT_EQ(organization.kind, RecordKind::Org);
    // A second Acme, made early for the first people and never joined with the card, would show
    // here.
    EXPECT_EQ(waitForTask(store->getRecordsByType(RecordKind::Org)).size(), 1);
    EXPECT_EQ(
        link_rules::targetsWithTag(*waitForTask(store->getRecord(organization.id)), LinkTag::Member).size(),
        kPeople);
    const QString bossId = items[kPeople].id;
    // People 0, 150 and 299 stand for the start, middle and end of the file, so links are checked
    // away from the manager's card as well as near it.
    for (const int i : { 0, kPeople / 2, kPeople - 1 })
        EXPECT_EQ(link_rules::currentTarget(*person(items[i].id), LinkTag::Manager)->_recordId, bossId);
}

// More people than one batch reads at a time, one of them with an entry file that no longer holds
// a record: every other card is written, in the order of the report, and the one is named.
TEST_F(VCardImportTest, AnExportOfManyPeopleWritesEveryReadableCardInOrder)
{
    constexpr int kPeople = 300;
    QStringList ids;
    for (int i = 0; i < kPeople; ++i) {
        const auto person = makePerson(QStringLiteral("Ann%1").arg(i), QStringLiteral("Smith"));
        waitForTask(store->storeRecord(person));
        ids.append(person->id());
    }
    const auto damaged = makePerson(QStringLiteral("Dee"), QStringLiteral("Damaged"));
    waitForTask(store->storeRecord(damaged));
    // The file is overwritten after storing, so the store still lists the record but can no longer
    // read it. Its id is left out of ids, which holds what should be exported.
    writeFileAtomically(store->entryFilePath(*damaged), "not an entry file");
    // A byte that is not UTF-8 is read as U+FFFD, as the store reads it, not refused. The record is
    // let go first: one open in the app is exported as it stands there.
    QString latin1Path;
    {
        const auto latin1 = makePerson(QStringLiteral("ZoeX"), QStringLiteral("Latin"));
        waitForTask(store->storeRecord(latin1));
        latin1Path = store->entryFilePath(*latin1);
        ids.append(latin1->id());
    }
    // Both spellings take four bytes, so the entry file keeps its length. The byte EB would open a
    // longer UTF-8 sequence, but "!" cannot continue one, so it is invalid and becomes a single
    // U+FFFD.
    writeFileAtomically(latin1Path, readWholeFile(latin1Path).replace("ZoeX", "Zo\xEB!"));

    const QString exported = files.filePath(QStringLiteral("out.vcf"));
    const ExportReport report
        = waitForTask(exportVCards(store, { { RecordKind::Person }, std::nullopt, false, {} }, exported));
    ASSERT_EQ(report.problems.size(), 1);
    EXPECT_EQ(report.problems[0].id, damaged->id());
    QStringList reported;
    for (const ExportedRecord& record : report.exported)
        reported.append(record.id);
    QStringList written;
    // Splitting at "\n" leaves a "\r" at the end of each line, which trimmed() takes off. The
    // prefix is 13 characters long, so mid(13) starts at the record id.
    for (const QByteArray& line : readWholeFile(exported).split('\n')) {
        if (line.startsWith("UID:urn:uuid:"))
            written.append(QString::fromLatin1(line.mid(13).trimmed()));
    }
    // Must come before the sorting below, as it compares the order of the cards in the file with
    // that of the report.
    EXPECT_EQ(written, reported);
    // EF BF BD is U+FFFD in UTF-8, standing where the single bad byte was.
    EXPECT_TRUE(readWholeFile(exported).contains("\r\nFN:Zo\xEF\xBF\xBD! Latin\r\n"));
    // Both lists are sorted because the report need not follow the order in which the people were
    // stored. It should hold 301 ids: the 300 and the one with the bad byte.
    std::sort(ids.begin(), ids.end());
    std::sort(reported.begin(), reported.end());
    EXPECT_EQ(reported, ids);
}

// Imports the same UIDs twice, with one name changed and one person archived in between, and
// expects exactly one update.
TEST_F(VCardImportTest, ManyCardsAgainAreUpdatedOrSkippedArchivedPeopleToo)
{
    // More cards than are looked up at once, so that every look-up but the first comes after records
    // were written.
    constexpr int kCards = 300;
    // Only the last card, number 299, takes the given name; the others come out the same on every
    // call. A change that far back is found only if late look-ups still work.
    const auto cardsWith = [](const QByteArray& changedName) {
        QByteArray text;
        for (int i = 0; i < kCards; ++i) {
            const QByteArray first = i == kCards - 1 ? changedName : "Ann" + QByteArray::number(i);
            text += "BEGIN:VCARD\nVERSION:3.0\nUID:card-" + QByteArray::number(i) + "@phone\nN:Smith;" + first
                + ";;;\nEND:VCARD\n";
        }
        return text;
    };
    const QString path = writeFile(QStringLiteral("many.vcf"), cardsWith("First"));
    const QList<ImportItem> first = import(path);
    ASSERT_EQ(first.size(), kCards);
    for (const ImportItem& item : first)
        ASSERT_EQ(item.action, ImportAction::Created) << item.title.toStdString();
    const QString archivedId = first[1].id;
    const QString changedId = first[kCards - 1].id;
    // Card 1 is archived in the store, not in the file, so the second import must find an inactive
    // person and must not create a new one.
    auto archived = person(archivedId);
    archived->setActive(false);
    waitForTask(store->storeRecord(archived));

    writeFile(QStringLiteral("many.vcf"), cardsWith("Second"));
    const QList<ImportItem> again = import(path);
    ASSERT_EQ(again.size(), kCards);
    // Keyed by id, so the order of the report does not matter. An id reported twice would leave
    // the map smaller than 300, which the size check catches.
    QMap<QString, ImportAction> actions;
    for (const ImportItem& item : again)
        actions.insert(item.id, item.action);
    ASSERT_EQ(actions.size(), kCards);
    // The default is Failed, so an id absent from the map fails the check instead of passing as
    // some other action.
    EXPECT_EQ(actions.value(archivedId, ImportAction::Failed), ImportAction::Skipped);
    EXPECT_EQ(actions.value(changedId, ImportAction::Failed), ImportAction::Updated);
    // Iterating a QMap gives its values, so this counts actions: 299 skipped, the archived person
    // among them.
    EXPECT_EQ(std::count(actions.cbegin(), actions.cend(), ImportAction::Skipped), kCards - 1);
    // The import must not bring an archived person back to active.
    EXPECT_FALSE(person(archivedId)->active());
    EXPECT_EQ(person(changedId)->firstName(), QStringLiteral("Second"));
}

} // namespace
