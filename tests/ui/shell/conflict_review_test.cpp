/*
 * Plays a sync engine that drops second versions of records beside their entry files, then settles
 * them through the conflict notice, the marks on the cards and the review dialog. The fixture
 * builds a window with the notice above a journal and starts following outside changes once the
 * day is on screen. The tests write copies straight to disk, wait for the notice, click through
 * the dialog and compare the files and the journal with the choice made. Much of this happens
 * asynchronously, so they poll with waitUntil before relying on an outcome.
 */
#include "core/app/app_state.h"
#include "core/records/note_record.h"
#include "core/records/notes_document.h"
#include "core/records/search_text.h"
#include "core/store/store.h"
#include "core/store/text_file_system.h"
#include "core/sync/pending_conflicts.h"
#include "core/util/wait.h"
#include "ui/frames/journal_frame.h"
#include "ui/frames/record_list.h"
#include "ui/record_set_fixture.h"
#include "ui/shell/conflict_notice.h"
#include "ui/shell/follow_outside_changes.h"
#include "ui/shell/outside_changes.h"
#include "ui/views/record_view.h"
#include "ui/widgets/dialogs/conflict_review_dialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

const QDate kDay(2024, 3, 1);

// A journal under the conflict notice, following the record set as the window does, while a sync
// engine leaves second versions of its records.
class ConflictReviewTest : public RecordSetTest
{
protected:
    void SetUp() override
    {
        RecordSetTest::SetUp();
        // The notes are seeded on this day, so the journal opens with them in view.
        setClockTo(kDay);
    }

    void TearDown() override
    {
        _window.reset();
        _changes.reset();
        // There is one PendingConflicts instance for the whole process, so a conflict left in it
        // would carry over into the next test. It is cleared after the window that shows its
        // contents is gone.
        PendingConflicts::instance().clear();
        RecordSetTest::TearDown();
    }

    JournalFrame& openJournal()
    {
        _window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(_window.get());
        _notice = new ConflictNotice(_window.get());
        layout->addWidget(_notice);
        auto* journal = new JournalFrame(_window.get());
        layout->addWidget(journal);
        _changes = std::make_unique<OutsideChanges>(_window.get());
        // The spy has to exist before the window is shown, or an early dayShown would be missed.
        QSignalSpy shown(journal, &JournalFrame::dayShown);
        _window->resize(1100, 760);
        _window->show();
        // QSignalSpy::wait() returns true only for a signal emitted during the wait, so one that
        // has already arrived is checked for first.
        EXPECT_TRUE(shown.count() > 0 || shown.wait(10000));
        catchUpAndFollow(*_changes);
        return *journal;
    }

    // Returns null when no row holds the record, and also when its row has no card yet. Callers
    // therefore wait for a result before they use it.
    static RecordView* cardOf(JournalFrame& journal, const QString& id)
    {
        for (int row = 0; row < journal.recordList()->count(); ++row) {
            if (journal.recordList()->recordAt(row)->id() == id)
                return journal.recordList()->cardAt(row);
        }
        return nullptr;
    }

    static QString entryPath(const KSRecord& record) { return AppState::instance().store()->entryFilePath(record); }

    // What a sync engine leaves when the other computer changed the record from `from`.
    static QString leaveSecondVersion(const KSRecord& record, const QString& from, const QString& title,
                                      const QString& plainNotes, int n = 1)
    {
        // Edited as text: a record object with the same id would save itself over the entry file.
        OrderedJson other = OrderedJson::parse(from.toStdString());
        other["_title"] = title.toStdString();
        other["notes"] = notes_document::fromPlainText(plainNotes).toStdString();
        // The copy sits in the same directory as the entry file and starts with the record's id.
        // The number n becomes the last digit of the time, giving 100001 and 100002 for two copies
        // of one record; a repeated n would fail, since QFile::copy does not overwrite.
        const QString path = QFileInfo(entryPath(record)).path()
            + QStringLiteral("/%1.sync-conflict-20240301-10000%2-LAPTOP1.dat").arg(record.id()).arg(n);
        EXPECT_TRUE(QFile::copy(entryPath(record), path));
        // Only the "record" entry is replaced, so whatever else the copied file holds stays as it
        // was in the current version.
        TextFileSystem(path).addOrUpdateEntry(QStringLiteral("record"), QString::fromStdString(other.dump(2)));
        return path;
    }

    // Reads the entry file afresh, so a test sees what was saved and not what a record in memory
    // holds. The file must contain a "record" entry, and the result is null for a record that is
    // not a Note.
    static std::shared_ptr<Note> onDisk(const KSRecord& record)
    {
        TextFileSystem file(entryPath(record));
        return std::dynamic_pointer_cast<Note>(KSRecord::getRecord(*file.readEntry(QStringLiteral("record")), record.type()));
    }

    // Looked up anew on each call, because the dialog is gone once the last copy is settled. A
    // null result is how the tests notice that it has closed.
    ConflictReviewDialog* dialog() const { return _window->findChild<ConflictReviewDialog*>(); }

    std::unique_ptr<QWidget> _window;
    std::unique_ptr<OutsideChanges> _changes;
    ConflictNotice* _notice = nullptr;
};

TEST_F(ConflictReviewTest, TheNoticeCountsRecordsAndTheCardsCarryTheMarkUntilEachIsSettled)
{
    const auto first = seed<Note>(kDay, QStringLiteral("First"));
    const auto second = seed<Note>(kDay, QStringLiteral("Second"));
    JournalFrame& journal = openJournal();
    ASSERT_TRUE(waitUntil([&] { return cardOf(journal, first->id()) && cardOf(journal, second->id()); }));
    EXPECT_FALSE(_notice->isVisible());

    // Both copies of the first record start from the same form, as if two other computers had
    // changed it independently.
    const QString firstForm = first->toJson();
    const QString one = leaveSecondVersion(*first, firstForm, QStringLiteral("First, elsewhere"), QStringLiteral("a"), 1);
    const QString two = leaveSecondVersion(*first, firstForm, QStringLiteral("First, third computer"), QStringLiteral("b"), 2);
    leaveSecondVersion(*second, second->toJson(), QStringLiteral("Second, elsewhere"), QStringLiteral("c"));
    ASSERT_TRUE(waitUntil([&] { return _notice->isVisible(); }));
    // The notice counts records and the dialog lists copies: two copies of the first record and
    // one of the second make 2 here and 3 in the list.
    EXPECT_EQ(_notice->text(), QStringLiteral("2 records have a second version from another computer"));
    const auto marked = [&](const KSRecordPtr& record) {
        RecordView* card = cardOf(journal, record->id());
        return card && !card->conflictMark()->isHidden();
    };
    EXPECT_TRUE(waitUntil([&] { return marked(first) && marked(second); }));

    // A record's copies are settled one at a time; it keeps its mark until the last.
    QTest::mouseClick(cardOf(journal, second->id())->conflictMark(), Qt::LeftButton);
    // The buttons are usable only when the dialog has finished its work, so a click made earlier
    // could be lost.
    ASSERT_TRUE(waitUntil([&] { return dialog() && !dialog()->isBusy() && dialog()->keepCurrentButton()->isEnabled(); }));
    EXPECT_EQ(dialog()->copyList()->count(), 3);
    EXPECT_TRUE(dialog()->copyList()->currentItem()->toolTip().contains(second->id()))
        << "the clicked card's copy is shown first";
    QTest::mouseClick(dialog()->keepCurrentButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dialog() && dialog()->copyList()->count() == 2 && !dialog()->isBusy(); }));
    EXPECT_EQ(_notice->text(), QStringLiteral("1 record has a second version from another computer"));
    EXPECT_TRUE(waitUntil([&] { return !marked(second) && marked(first); }));

    QTest::mouseClick(dialog()->keepCurrentButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dialog() && dialog()->copyList()->count() == 1 && !dialog()->isBusy(); }));
    // One copy of the first record is still left, so its mark must outlast the settling of the
    // other.
    EXPECT_TRUE(marked(first));
    QTest::mouseClick(dialog()->keepCurrentButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !dialog(); })) << "the dialog closes once nothing is left";
    EXPECT_TRUE(waitUntil([&] { return !_notice->isVisible() && !marked(first); }));
    EXPECT_FALSE(QFileInfo::exists(one));
    EXPECT_FALSE(QFileInfo::exists(two));
    // Settled copies leave the record's directory but are kept under conflicts-resolved, one file
    // for each of the three decisions.
    EXPECT_EQ(QDir(AppState::instance().store()->path() + QStringLiteral("/conflicts-resolved/note"))
                  .entryList(QDir::Files)
                  .size(),
              3);
}

struct DialogChoice
{
    // The button's object name, used both to find it in the dialog and to name the test case.
    const char* button;
    // Must be in sorted order, because the test sorts the titles it collects: "Plan (other
    // version)" comes before "Plan v2".
    QStringList dayTitles;
    QString titleOnDisk;
    QString notesOnDisk;
};

class ConflictDialogChoiceTest : public ConflictReviewTest, public ::testing::WithParamInterface<DialogChoice>
{ };

TEST_P(ConflictDialogChoiceTest, EachChoiceOfTheDialogLeavesWhatItSays)
{
    const DialogChoice& choice = GetParam();
    const auto note = seed<Note>(kDay, QStringLiteral("Plan"));
    // Taken before the rename, so the copy made from it still has the old title and differs only
    // in its notes.
    const QString startedFrom = note->toJson();
    JournalFrame& journal = openJournal();
    ASSERT_TRUE(waitUntil([&] { return cardOf(journal, note->id()); }));
    // This computer renames the plan; the other one writes its notes.
    cardOf(journal, note->id())->setTitle(QStringLiteral("Plan v2"));
    // leaveSecondVersion copies the entry file, so the rename has to be on disk before the copy is
    // made.
    ASSERT_TRUE(waitUntil([&] { return onDisk(*note)->title() == QStringLiteral("Plan v2"); }));
    const QString copy = leaveSecondVersion(*note, startedFrom, QStringLiteral("Plan"), QStringLiteral("Reviewed\n"));
    ASSERT_TRUE(waitUntil([&] { return _notice->isVisible(); }));

    QTest::mouseClick(_notice->reviewButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dialog() && !dialog()->isBusy() && dialog()->keepCurrentButton()->isEnabled(); }));
    EXPECT_TRUE(dialog()->mergeButton()->isVisible());
    EXPECT_TRUE(dialog()->mergeButton()->isDefault()) << "merge is the first choice when it can be made";
    EXPECT_EQ(dialog()->summary(),
              QStringLiteral("The two versions changed different fields: Merge keeps the changes of both."));
    QPushButton* button = dialog()->findChild<QPushButton*>(QString::fromLatin1(choice.button));
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !dialog(); }));

    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_EQ(onDisk(*note)->title(), choice.titleOnDisk);
    EXPECT_EQ(search_text::notesPlainText(onDisk(*note)->notes()), choice.notesOnDisk);
    EXPECT_TRUE(waitUntil([&] {
        QStringList titles;
        // A row without a card adds an empty title, which matches no expected list, so the poll
        // goes on until the cards are there.
        for (int row = 0; row < journal.recordList()->count(); ++row)
            titles.append(journal.recordList()->cardAt(row) ? journal.recordList()->cardAt(row)->title() : QString());
        titles.sort();
        return titles == choice.dayTitles;
    })) << "the journal shows what was kept";
    EXPECT_EQ(note->title(), choice.titleOnDisk) << "the record on screen holds what was kept";
    EXPECT_FALSE(_notice->isVisible());
}

// The current version has the new title and no notes, the copy the old title and the notes
// "Reviewed". Merge takes the title from one and the notes from the other; keeping both leaves the
// current record alone and adds the copy as a second one with a marked title. An empty QString()
// equals the plain text of a note without notes.
INSTANTIATE_TEST_SUITE_P(
    Choices, ConflictDialogChoiceTest,
    ::testing::Values(
        DialogChoice { "keepCurrentButton", { QStringLiteral("Plan v2") }, QStringLiteral("Plan v2"), QString() },
        DialogChoice { "keepCopyButton", { QStringLiteral("Plan") }, QStringLiteral("Plan"), QStringLiteral("Reviewed\n") },
        DialogChoice { "keepBothButton",
                       { QStringLiteral("Plan (other version)"), QStringLiteral("Plan v2") },
                       QStringLiteral("Plan v2"),
                       QString() },
        DialogChoice { "mergeButton", { QStringLiteral("Plan v2") }, QStringLiteral("Plan v2"), QStringLiteral("Reviewed\n") }),
    [](const ::testing::TestParamInfo<DialogChoice>& info) { return std::string(info.param.button); });

TEST_F(ConflictReviewTest, ACopyThatCannotBeReadCanOnlyBeSetAside)
{
    const auto note = seed<Note>(kDay, QStringLiteral("Kept"));
    JournalFrame& journal = openJournal();
    ASSERT_TRUE(waitUntil([&] { return cardOf(journal, note->id()); }));
    // This name follows another pattern than leaveSecondVersion uses, with the id followed by a
    // note in brackets, and has to be noticed as a conflict too.
    const QString copy = QFileInfo(entryPath(*note)).path() + QStringLiteral("/") + note->id()
        + QStringLiteral(" (conflicted copy 2024-03-01 100000).dat");
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not an entry file");
    file.close();
    ASSERT_TRUE(waitUntil([&] { return _notice->isVisible(); }));

    QTest::mouseClick(_notice->reviewButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dialog() && !dialog()->isBusy() && dialog()->keepCurrentButton()->isEnabled(); }));
    // The choices that need the copy's contents are unavailable, which leaves keeping the current
    // version as the way to settle it.
    EXPECT_FALSE(dialog()->keepCopyButton()->isEnabled());
    EXPECT_FALSE(dialog()->keepBothButton()->isEnabled());
    EXPECT_FALSE(dialog()->mergeButton()->isVisible());
    EXPECT_TRUE(dialog()->summary().contains(QStringLiteral("cannot be read")));
    QTest::mouseClick(dialog()->keepCurrentButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !dialog(); }));
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_EQ(onDisk(*note)->title(), QStringLiteral("Kept"));
}

} // namespace
