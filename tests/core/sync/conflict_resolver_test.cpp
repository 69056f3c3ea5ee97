/*
 * Builds records with conflict copies beside their entry files and checks how ConflictResolver
 * lists, compares and resolves them. A copy is made on disk first, then a choice is applied, and
 * the test looks at four places that must agree: the entry file, the index, the folder of files
 * set aside, and record objects already in use. Refused choices must leave all files where they
 * were. The later tests add merging, where the version both computers started from decides which
 * side changed a field.
 */
#include "core/sync/conflict_resolver.h"

#include "core/app/app_logger.h"
#include "core/records/link_rules.h"
#include "core/records/note_record.h"
#include "core/records/notes_document.h"
#include "core/records/search_text.h"
#include "core/records/task_record.h"
#include "core/store/text_file_system.h"
#include "core/util/atomic_file.h"
#include "core/util/wait.h"
#include "support/store_fixtures.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <tuple>
#include <sys/stat.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

namespace {

std::string text(const QString& value)
{
    return value.toStdString();
}

// The number is the last digit of the time part, so 1 gives 002511 and 2 gives 002512. Keep it to
// a single digit: 10 would make the time seven digits long and the name would no longer follow the
// pattern.
QString syncthingName(const QString& id, int n = 1)
{
    return QStringLiteral("%1.sync-conflict-20261216-00251%2-6PVUTAB.dat").arg(id).arg(n);
}

// Sets access and modification time alike, in whole seconds. A failed assertion leaves just this
// helper, and the calling test goes on.
void setModified(const QString& path, const QDateTime& when)
{
    const timespec times[2] = { { when.toSecsSinceEpoch(), 0 }, { when.toSecsSinceEpoch(), 0 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

class ConflictResolverTest : public StoreFixture
{
protected:
    QString recordDirectory() const { return setPath + "/records"; }

    // What a sync engine leaves: the record's entry file as the other computer saved it, under a
    // conflict name in a kind folder (the record's own unless told).
    QString makeCopy(const KSRecord& record, const QString& title, const QString& fileName, QString kind = {})
    {
        if (kind.isEmpty())
            kind = record.type();
        const QString path = recordDirectory() + "/" + kind + "/" + fileName;
        QDir().mkpath(QFileInfo(path).path());
        // Starts from the real entry file and then replaces its record entry, so the copy is a
        // complete entry file that differs in the record. Updates are suppressed on the altered
        // object, which shares its id with the real record and must not be saved over it.
        EXPECT_TRUE(QFile::copy(entryPath(record), path));
        auto other = KSRecord::getRecord(record.toJson(), record.type());
        other->suppressUpdates = true;
        other->setTitle(title);
        TextFileSystem(path).addOrUpdateEntry("record", other->toJson());
        return path;
    }

    QString titleOnDisk(const QString& path, const QString& kind = "note")
    {
        // Reads the file itself, past the store and its index, so it also works for copies and for
        // files set aside.
        return KSRecord::getRecord(*TextFileSystem(path).readEntry("record"), kind)->title();
    }

    // Titles come from the index, not the files, and are sorted because the tests compare them as
    // a set with a fixed order.
    QStringList dayTitles()
    {
        QStringList titles;
        for (const auto& row : waitForTask(store->getIndexRecordsByDate(2024, 5, 1)))
            titles.append(row->title());
        titles.sort();
        return titles;
    }

    // Gives an empty list when the folder does not exist, so it can be asked before anything was
    // set aside.
    QStringList setAsideFiles(const QString& kind = "note")
    {
        return QDir(setPath + "/conflicts-resolved/" + kind).entryList(QDir::Files, QDir::Name);
    }

    // The resolver is a temporary that lives to the end of the full expression, and so until the
    // task has been waited for. Each call makes a new one, so a result cannot depend on what an
    // earlier call remembered.
    QList<ConflictCopy> listed() { return waitForTask(ConflictResolver(store).list()); }

    ConflictResolution resolve(const QString& id, const QString& copy, ConflictChoice choice)
    {
        return waitForTask(ConflictResolver(store).resolve(id, copy, choice));
    }
};

TEST_F(ConflictResolverTest, ConflictCopiesAndSyncTemporariesAreNeitherIndexedNorReported)
{
    auto note = save<Note>("current");
    makeCopy(*note, "other computer's", syncthingName(note->id()));
    makeCopy(*note, "dropbox's", note->id() + " (Laptop's conflicted copy 2026-12-16).dat");
    writeFileAtomically(recordDirectory() + "/note/.~" + note->id() + ".dat", "half a sync");

    // The extra files are in the kind folder the catch-up walks through. They must be passed over
    // in silence: reading them would index a second version under the same id, and reporting them
    // would call a normal sync a problem.
    const CatchUpReport report = waitForTask(store->catchUp());
    EXPECT_THAT(report.problems, IsEmpty());
    EXPECT_THAT(report.indexed, IsEmpty());

    waitForTask(store->buildIndex());
    // The rebuild takes a different way through the folder and has to skip the same names, so one
    // file is counted although four are there.
    EXPECT_EQ(waitForTask(store->waitForIndexBuild()), 1);
    EXPECT_THAT(store->indexBuildSkipped(), IsEmpty());
    EXPECT_THAT(dayTitles(), ElementsAre("current"));
    EXPECT_THAT(text(QString::fromUtf8(readWholeFile(*logFilePath()))), Not(HasSubstr("sync-conflict")));
    // Counts records and not copies: the note has two copies and is one record.
    EXPECT_EQ(waitForTask(ConflictResolver(store).recordsWithCopies()).size(), 1);
}

TEST_F(ConflictResolverTest, EachCopyIsListedWithTheRecordItBelongsTo)
{
    auto note = save<Note>("note now");
    auto task = save<Task>("task now");
    const QString first = makeCopy(*note, "note then", syncthingName(note->id()));
    const QString dropbox = makeCopy(*note, "note elsewhere", note->id() + " (Laptop's conflicted copy 2026-12-16).dat");
    const QString broken = recordDirectory() + "/task/" + syncthingName(task->id());
    // The name is a proper copy of the task but the content cannot be read, so it must be listed
    // with a problem and without a title.
    writeFileAtomically(broken, "not an entry file");
    const QString orphan = recordDirectory() + "/note/" + syncthingName("no-such-record");
    writeFileAtomically(orphan, "");
    // Named after the note, but in the task folder: not the note's copy.
    const QString misplaced = makeCopy(*note, "misplaced", syncthingName(note->id()), "task");

    const QList<ConflictCopy> copies = listed();
    // Five copies: two of the note, one unreadable one of the task, one whose record does not
    // exist, and one in the wrong folder. None is left out for being odd, since the user could not
    // deal with a copy that is not shown.
    ASSERT_EQ(copies.size(), 5);
    // A missing title stands for a copy that gives no title to show; the test expects a problem
    // text in exactly those cases. The current title is empty when there is no record to take it
    // from.
    struct Expected
    {
        QString path;
        QString id;
        QString kind;
        bool recordExists;
        QString currentTitle;
        std::optional<QString> title;
        QString engine;
        QString device;
    };
    const QList<Expected> expected {
        { dropbox, note->id(), "note", true, "note now", "note elsewhere", "Dropbox", "Laptop" },
        { first, note->id(), "note", true, "note now", "note then", "Syncthing", "6PVUTAB" },
        { orphan, "no-such-record", "note", false, "", std::nullopt, "Syncthing", "6PVUTAB" },
        { misplaced, note->id(), "task", false, "", std::nullopt, "Syncthing", "6PVUTAB" },
        { broken, task->id(), "task", true, "task now", std::nullopt, "Syncthing", "6PVUTAB" },
    };
    for (const Expected& want : expected) {
        SCOPED_TRACE(text(want.path));
        // Looked up by path, so the order of the listing is not part of what is checked.
        const auto found = std::find_if(copies.begin(), copies.end(),
                                        [&](const ConflictCopy& copy) { return copy.path == want.path; });
        ASSERT_NE(found, copies.end());
        EXPECT_EQ(found->relativePath, want.kind + "/" + QFileInfo(want.path).fileName());
        EXPECT_EQ(found->recordId, want.id);
        EXPECT_EQ(found->kind, want.kind);
        EXPECT_EQ(found->recordExists, want.recordExists);
        EXPECT_EQ(found->currentTitle, want.currentTitle);
        EXPECT_EQ(found->title, want.title);
        EXPECT_EQ(found->engine, want.engine);
        EXPECT_EQ(found->device, want.device);
        EXPECT_EQ(found->problem.isEmpty(), want.title.has_value());
    }
    // Kind and id together make the record: the note's two copies count once, while the misplaced
    // file counts apart because it claims the same id in the task folder. With the task and the
    // missing record that makes four.
    EXPECT_EQ(waitForTask(ConflictResolver(store).recordsWithCopies()).size(), 4);
}

struct ChoiceCase
{
    ConflictChoice choice;
    QStringList dayTitles;
    // The titles of the records the resolution yields, in order.
    QStringList resultTitles;
    // The titles of what was set aside, sorted.
    QStringList setAsideTitles;
};

// Joins the store fixture with a parameter, so that one test body runs once per choice.
class ConflictChoiceTest : public ConflictResolverTest, public ::testing::WithParamInterface<ChoiceCase>
{ };

TEST_P(ConflictChoiceTest, TheChoiceLeavesTheRecordsAndSetsTheRestAside)
{
    const ChoiceCase& c = GetParam();
    auto note = save<Note>("ours");
    const QString copy = makeCopy(*note, "theirs", syncthingName(note->id()));
    // A view holding the record before the choice sees what was kept.
    const KSRecordPtr shown = waitForTask(store->getRecord(note->id()));

    // Covers the whole change: record, entry file, index, set-aside folder and the removal of the
    // copy are checked below against this one call.
    const ConflictResolution resolution = resolve(note->id(), copy, c.choice);

    QStringList resultTitles;
    for (const auto& record : resolution.records)
        resultTitles.append(record->title());
    EXPECT_EQ(resultTitles, c.resultTitles);
    EXPECT_EQ(shown->title(), c.resultTitles.first());
    // Compares pointers, not contents. The store must go on handing out the object a view already
    // holds, updated in place; a second object for the same id could save an older state later.
    EXPECT_EQ(waitForTask(store->getRecord(note->id())), shown);
    EXPECT_EQ(titleOnDisk(entryPath(*note)), c.resultTitles.first());
    EXPECT_EQ(dayTitles(), c.dayTitles);
    EXPECT_EQ(idsOf(waitForTask(store->searchText(c.resultTitles.first()))).size(), 1);

    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_THAT(listed(), IsEmpty());
    QStringList asideTitles;
    // The paths returned must lie in the set-aside folder under the record's kind and be readable
    // there, and the folder must hold no more files than were reported.
    for (const QString& path : resolution.setAside) {
        EXPECT_TRUE(path.startsWith(setPath + "/conflicts-resolved/note/")) << text(path);
        asideTitles.append(titleOnDisk(path));
    }
    asideTitles.sort();
    EXPECT_EQ(asideTitles, c.setAsideTitles);
    EXPECT_EQ(setAsideFiles().size(), c.setAsideTitles.size());

    // The copy becomes a record of its own: a new id, but the same creation date, so it appears on
    // the same day, and a link that leads from it to the original.
    if (c.choice == ConflictChoice::KeepBoth) {
        const KSRecordPtr other = resolution.records.at(1);
        EXPECT_NE(other->id(), note->id());
        EXPECT_EQ(std::tuple(other->createYear(), other->createMonth(), other->createDay()),
                  std::tuple(note->createYear(), note->createMonth(), note->createDay()));
        const auto linked = waitForTask(store->getLinksBySourceAndTargetId(other->id(), LinkTag::Link));
        EXPECT_THAT(idsOf(linked), ElementsAre(note->id()));
    }
    // The resolution has indexed its own writes. If it had not, this catch-up would find the files
    // changed and report them.
    const CatchUpReport after = waitForTask(store->catchUp());
    EXPECT_THAT(after.problems, IsEmpty());
    EXPECT_FALSE(after.changedAnything());
}

// Keeping the copy sets two versions aside, the record's former state as well as the copy itself,
// so the replaced text can still be recovered. The other two choices leave the current version in
// place, and only the copy goes.
INSTANTIATE_TEST_SUITE_P(
    Choices, ConflictChoiceTest,
    ::testing::Values(ChoiceCase { ConflictChoice::KeepCurrent, { "ours" }, { "ours" }, { "theirs" } },
                      ChoiceCase { ConflictChoice::KeepCopy, { "theirs" }, { "theirs" }, { "ours", "theirs" } },
                      ChoiceCase { ConflictChoice::KeepBoth,
                                   { "ours", "theirs (other version)" },
                                   { "ours", "theirs (other version)" },
                                   { "theirs" } }));

TEST_F(ConflictResolverTest, ACopyThatCannotBeReadCanStillBeSetAside)
{
    auto note = save<Note>("ours");
    const QString copy = recordDirectory() + "/note/" + syncthingName(note->id());
    writeFileAtomically(copy, "half an entry file");

    // Both choices need a record from the copy and must fail before anything moves. The copy stays
    // where it is, so a different choice can still be made.
    for (ConflictChoice refused : { ConflictChoice::KeepCopy, ConflictChoice::KeepBoth }) {
        EXPECT_THROW(resolve(note->id(), copy, refused), RecordLoadError);
        EXPECT_TRUE(QFileInfo::exists(copy));
        EXPECT_THAT(setAsideFiles(), IsEmpty());
    }
    // Keeping the current version needs nothing from the copy's content, so it works on a file
    // that cannot be read, and the bytes are set aside just as they were.
    const ConflictResolution resolution = resolve(note->id(), copy, ConflictChoice::KeepCurrent);
    EXPECT_EQ(readWholeFile(resolution.setAside.value(0)), "half an entry file");
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_THAT(dayTitles(), ElementsAre("ours"));
}

TEST_F(ConflictResolverTest, ThreeCopiesAreResolvedOnePairAtATime)
{
    auto note = save<Note>("ours");
    const QString one = makeCopy(*note, "first", syncthingName(note->id(), 1));
    const QString two = makeCopy(*note, "second", syncthingName(note->id(), 2));
    const QString three = makeCopy(*note, "third", syncthingName(note->id(), 3));

    resolve(note->id(), one, ConflictChoice::KeepCopy);
    EXPECT_EQ(listed().size(), 2);
    resolve(note->id(), two, ConflictChoice::KeepBoth);
    EXPECT_EQ(listed().size(), 1);
    // Given below the record directory, as the listing's relativePath says.
    resolve(note->id(), "note/" + QFileInfo(three).fileName(), ConflictChoice::KeepCurrent);
    EXPECT_THAT(listed(), IsEmpty());

    EXPECT_THAT(dayTitles(), ElementsAre("first", "second (other version)"));
    // Taking the first copy sets aside the old record and the copy, which is two; keeping both
    // adds the second copy and keeping the current version adds the third, which makes four.
    EXPECT_EQ(setAsideFiles().size(), 4);
}

TEST_F(ConflictResolverTest, APathThatIsNoCopyOfTheRecordIsRefusedAndNothingMoves)
{
    auto note = save<Note>("ours");
    auto other = save<Note>("another");
    const QString ownCopy = makeCopy(*note, "theirs", syncthingName(note->id()));
    const QString othersCopy = makeCopy(*other, "elsewhere", syncthingName(other->id()));
    const QString inTaskFolder = makeCopy(*note, "misplaced", syncthingName(note->id(), 2), "task");
    const QString outside = setPath + "/" + syncthingName(note->id());
    // The same content and a proper name, but above the record directory, so it must be refused
    // for its place alone.
    QFile::copy(ownCopy, outside);

    // Five reasons to refuse: the entry file itself, a copy of another record, a copy in another
    // kind's folder, a copy outside the record directory, and a well-formed name with no file
    // behind it. Accepting the first would move the record away as if it were its own copy.
    const QStringList refused { entryPath(*note), othersCopy, inTaskFolder, outside,
                                recordDirectory() + "/note/" + syncthingName(note->id(), 9) };
    for (const QString& path : refused) {
        SCOPED_TRACE(text(path));
        for (ConflictChoice choice : { ConflictChoice::KeepCurrent, ConflictChoice::KeepCopy, ConflictChoice::KeepBoth })
            EXPECT_THROW(resolve(note->id(), path, choice), ConflictCopyError);
    }
    EXPECT_TRUE(QFileInfo::exists(entryPath(*note)));
    // The copies in the record directory are all still there; the one outside it is not listed.
    // The set-aside folder does not even exist, so the check came before any preparation.
    EXPECT_EQ(listed().size(), 3);
    EXPECT_FALSE(QFileInfo::exists(setPath + "/conflicts-resolved"));
    EXPECT_THAT(dayTitles(), ElementsAre("another", "ours"));
}

TEST_F(ConflictResolverTest, OnlyWhatWasSetAsideMoreThanThirtyDaysAgoIsRemovedAndOnlyThere)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString aside = setPath + "/conflicts-resolved/note";
    QDir().mkpath(aside);
    const QString expired = aside + "/old.sync-conflict-20261216-002519-6PVUTAB.dat";
    const QString recent = aside + "/recent.sync-conflict-20261216-002519-6PVUTAB.dat";
    const QString outsideOld = setPath + "/records/note/" + syncthingName("outside");
    QDir().mkpath(QFileInfo(outsideOld).path());
    for (const QString& path : { expired, recent, outsideOld })
        writeFileAtomically(path, "kept?");
    // 31 and 29 days lie on either side of the limit. The third file is far older but lies among
    // the records, where age must not matter.
    setModified(expired, now.addDays(-31));
    setModified(recent, now.addDays(-29));
    setModified(outsideOld, now.addDays(-400));
    // A link inside the folder to a file outside it: the link may go, never its target.
    ASSERT_TRUE(QFile::link(outsideOld, aside + "/link.dat"));

    // The time is passed in, so the ages set above are measured from the same moment. One file is
    // removed, the one of 31 days.
    EXPECT_EQ(ConflictResolver::removeExpiredSetAside(setPath, now.toMSecsSinceEpoch()), 1);
    EXPECT_FALSE(QFileInfo::exists(expired));
    EXPECT_TRUE(QFileInfo::exists(recent));
    EXPECT_TRUE(QFileInfo::exists(outsideOld));
}

TEST_F(ConflictResolverTest, SettingAsideStartsTheThirtyDaysAnew)
{
    auto note = save<Note>("ours");
    const QString copy = makeCopy(*note, "theirs", syncthingName(note->id()));
    // Sync engines may leave a copy lying for a long time. If the file kept this date when set
    // aside, the next sweep would delete it at once, leaving no time to get it back.
    setModified(copy, QDateTime::currentDateTimeUtc().addDays(-60));
    const ConflictResolution resolution = resolve(note->id(), copy, ConflictChoice::KeepCurrent);

    EXPECT_EQ(ConflictResolver::removeExpiredSetAside(setPath, QDateTime::currentMSecsSinceEpoch()), 0);
    EXPECT_TRUE(QFileInfo::exists(resolution.setAside.value(0)));
}

} // namespace

namespace {

// Two computers change one note: this one keeps editing the version it saved, the other's version
// comes back as a conflict copy.
class ConflictMergeTest : public ConflictResolverTest
{
protected:
    // The base class opens the store, so it has to run first. The record's text is then kept as
    // read from disk: it is the version both computers start from, and the tests derive the other
    // side's changes from it.
    void SetUp() override
    {
        ConflictResolverTest::SetUp();
        note = makeRecord<Note>("plan");
        note->setNotes(notes_document::fromPlainText("draft\n"));
        waitForTask(store->storeRecord(note));
        startedFrom = *TextFileSystem(entryPath(*note)).readEntry("record");
    }

    // A version of the note made from one both computers had, with its own title and notes.
    QString versionOf(const QString& from, const QString& title, const QString& plainNotes)
    {
        // Edited as text: a record object with the note's id would save itself over its entry file.
        OrderedJson other = OrderedJson::parse(from.toStdString());
        other["_title"] = title.toStdString();
        other["notes"] = notes_document::fromPlainText(plainNotes).toStdString();
        // The result is used as the exact text of the entry; one test later compares a stored base
        // with it character by character.
        return QString::fromStdString(other.dump(2));
    }

    // Derived from the common starting version and not from the note as it is now, so it lacks
    // whatever this computer has changed since, as a version from another computer would.
    QString makeOtherVersion(const QString& title, const QString& plainNotes)
    {
        const QString path = recordDirectory() + "/note/" + syncthingName(note->id());
        EXPECT_TRUE(QFile::copy(entryPath(*note), path));
        TextFileSystem(path).addOrUpdateEntry("record", versionOf(startedFrom, title, plainNotes));
        return path;
    }

    ConflictVersions versions()
    {
        // Meant for tests with a single copy. The count is checked first, and value(0) gives an
        // empty entry instead of reading past the end if there is none.
        const QList<ConflictCopy> copies = listed();
        EXPECT_EQ(copies.size(), 1);
        return waitForTask(ConflictResolver(store).versions(copies.value(0)));
    }

    void saveNotes(const QString& plainNotes)
    {
        note->setNotes(notes_document::fromPlainText(plainNotes));
        waitForTask(store->storeRecord(note));
    }

    // Loads the record from the entry file, so it shows what was written even if the note in
    // memory says something else.
    QString notesOnDisk()
    {
        auto stored = KSRecord::getRecord(*TextFileSystem(entryPath(*note)).readEntry("record"), "note");
        return search_text::notesPlainText(std::dynamic_pointer_cast<Note>(stored)->notes());
    }

    std::shared_ptr<Note> note;
    QString startedFrom;
};

TEST_F(ConflictMergeTest, FieldsChangedOnDifferentComputersAreMergedAndShownBeforeTheyAreWritten)
{
    // One side changes the title and the other the notes. Each field then differs from the common
    // version on one side only, which is what makes the merge possible without asking.
    note->setTitle("plan v2");
    waitForTask(store->storeRecord(note));
    const QString copy = makeOtherVersion("plan", "draft, reviewed\n");

    const ConflictVersions shown = versions();
    ASSERT_TRUE(shown.canMerge());
    EXPECT_THAT(shown.merge->takenFromCurrent, ElementsAre("_title"));
    EXPECT_THAT(shown.merge->takenFromCopy, ElementsAre("notes"));
    // Finds the row for a member by its key. A missing row is recorded as a failure and an empty
    // one returned, so the comparisons that follow still run and fail in plain view.
    const auto row = [&](const QString& key) {
        for (const ComparedMember& member : shown.comparison.members) {
            if (member.key == key)
                return member;
        }
        ADD_FAILURE() << "no row " << key.toStdString();
        return ComparedMember {};
    };
    EXPECT_EQ(std::tuple(row("_title").label, row("_title").current, row("_title").copy, row("_title").merged),
              std::tuple(QString("Title"), QString("plan v2"), QString("plan"), QString("plan v2")));
    // The comparison shows the notes without the newline at their end, while the stored text
    // checked after the merge still has it.
    EXPECT_EQ(std::tuple(row("notes").current, row("notes").copy, row("notes").merged),
              std::tuple(QString("draft"), QString("draft, reviewed"), QString("draft, reviewed")));
    EXPECT_TRUE(row("notes").differs);
    // Nothing is written by looking.
    EXPECT_TRUE(QFileInfo::exists(copy));
    EXPECT_EQ(titleOnDisk(entryPath(*note)), "plan v2");

    const ConflictResolution resolution = resolve(note->id(), copy, ConflictChoice::Merge);
    // The merged result is put into the note object the test already holds, so its title and notes
    // can be checked directly without a reload.
    EXPECT_EQ(resolution.records.value(0), note);
    EXPECT_EQ(note->title(), "plan v2");
    EXPECT_EQ(search_text::notesPlainText(note->notes()), "draft, reviewed\n");
    EXPECT_EQ(titleOnDisk(entryPath(*note)), "plan v2");
    EXPECT_EQ(notesOnDisk(), "draft, reviewed\n");
    EXPECT_FALSE(QFileInfo::exists(copy));
    // A merge replaces the current version too, so both inputs are set aside: the record as it was
    // and the copy.
    EXPECT_EQ(setAsideFiles().size(), 2);
    EXPECT_EQ(idsOf(waitForTask(store->searchText("reviewed"))), QStringList { note->id() });
}

TEST_F(ConflictMergeTest, AFieldChangedOnBothComputersIsNotMergedAndNothingChanges)
{
    // Both sides now have notes that differ from the common "draft", so neither can be preferred.
    // The title is the same on both and does not clash.
    saveNotes("draft, ours\n");
    const QString copy = makeOtherVersion("plan", "draft, theirs\n");

    const ConflictVersions shown = versions();
    // The merge result is present although it cannot be used: it names the clashing fields, and
    // canMerge is what tells whether it may be applied.
    ASSERT_TRUE(shown.merge);
    EXPECT_FALSE(shown.canMerge());
    EXPECT_THAT(shown.merge->clashing, ElementsAre("notes"));

    EXPECT_THROW(resolve(note->id(), copy, ConflictChoice::Merge), ConflictCopyError);
    EXPECT_TRUE(QFileInfo::exists(copy));
    EXPECT_EQ(notesOnDisk(), "draft, ours\n");
    EXPECT_FALSE(QFileInfo::exists(setPath + "/conflicts-resolved"));
}

TEST_F(ConflictMergeTest, TheBaseIsTheVersionTheLastSavesBeforeTheCopyStartedFrom)
{
    // Another computer's change arrives; the first save here after it starts from it.
    const QString arrived = versionOf(startedFrom, "plan (edited elsewhere)", "draft\n");
    TextFileSystem(entryPath(*note)).addOrUpdateEntry("record", arrived);
    // The catch-up brings the index level with the file, and the reload then takes the new version
    // into the note object. Without the reload, the next save would be refused as overwriting
    // another program's change.
    waitForTask(store->catchUp());
    waitForTask(store->reloadRecord(note));
    ASSERT_EQ(note->title(), "plan (edited elsewhere)");
    // Two saves in a row check that the base stays the version the first one started from. The
    // text between them, "draft, ours", was made here and was never shared.
    saveNotes("draft, ours\n");
    saveNotes("draft, ours again\n");
    makeOtherVersion("plan (edited elsewhere)", "draft\n");
    EXPECT_EQ(waitForTask(store->index()->mergeBase(note->id(), QDateTime::currentMSecsSinceEpoch())), arrived);

    // A version read and saved on after the copy came may hold a side's change already: never a base.
    QThread::msleep(20);
    // The pause gives this version a later time than the copy, so the two can be told apart by
    // time. It contains this side's notes and a further title from elsewhere.
    const QString later = versionOf(arrived, "plan (edited elsewhere again)", "draft, ours again\n");
    TextFileSystem(entryPath(*note)).addOrUpdateEntry("record", later);
    waitForTask(store->catchUp());
    waitForTask(store->reloadRecord(note));
    saveNotes("draft, ours at last\n");
    // The base must be the version from before the copy. Measured against the later one, the title
    // would look changed in the copy alone and be taken from there, undoing the newer title, and
    // the notes would look changed on both sides and clash.
    const ConflictVersions shown = versions();
    ASSERT_TRUE(shown.merge);
    // Asked as of now, the index does return the later version, so it was recorded; the comparison
    // above passed it over because of the copy's time.
    EXPECT_EQ(waitForTask(store->index()->mergeBase(note->id(), QDateTime::currentMSecsSinceEpoch())), later);
    // Against the version before the copy, title and notes changed on this side: taken from here.
    EXPECT_THAT(shown.merge->takenFromCurrent, ElementsAre("_title", "notes"));
    EXPECT_THAT(shown.merge->takenFromCopy, IsEmpty());
}

} // namespace
