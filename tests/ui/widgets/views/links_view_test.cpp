/*
 * Covers the table of links on a record's page, from both sides: links the record holds itself and
 * links other records hold to it. The tests seed and store records, show the view, and wait for
 * linksShown before reading any cell, because the table is filled by a reading that may end later.
 * Adding goes through the search picker, deleting and undoing through the buttons, and results are
 * checked in the table, on the record in memory and, in several tests, in its stored copy. A
 * parameterized test at the end covers the words shown for tags.
 */
#include "core/app/app_state.h"
#include "core/records/meeting_record.h"
#include "core/records/note_record.h"
#include "core/records/person_record.h"
#include "core/records/task_record.h"
#include "core/store/store.h"
#include "core/util/wait.h"
#include "support/settle.h"
#include "ui/modal_dialogs.h"
#include "ui/record_set_fixture.h"
#include "ui/widgets/dialogs/record_view_dialog.h"
#include "ui/widgets/dialogs/search_record_dialog.h"
#include "ui/widgets/search_field.h"
#include "ui/widgets/snackbar.h"
#include "ui/widgets/views/links_view.h"
#include "ui/widgets/views/record_load_view.h"
#include "ui/widgets/views/search_result_list.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <optional>

namespace {

// The seeded creation day, which the Created column shows as "1 Mar 2024".
const QDate kDay(2024, 3, 1);

class LinksViewTest : public RecordSetTest
{
protected:
    static std::unique_ptr<LinksView> shownView(KSRecordPtr record)
    {
        auto view = std::make_unique<LinksView>(std::move(record));
        // The spy exists before show(), so a reading that finishes at once is not missed.
        QSignalSpy shown(view.get(), &LinksView::linksShown);
        view->resize(700, 400);
        view->show();
        EXPECT_TRUE(shown.count() > 0 || shown.wait(10000));
        return view;
    }

    // Runs the action and waits for the reads it starts to be shown.
    static void andWaitForRead(LinksView& view, const std::function<void()>& action, int reads = 1)
    {
        // Counts from here on, whatever started the reading. One still under way from earlier
        // would be counted as well, so the view should be at rest before this is called.
        QSignalSpy shown(&view, &LinksView::linksShown);
        action();
        EXPECT_TRUE(waitUntil([&] { return shown.count() >= reads; }));
    }

    // Covers Title, Tags and Created. The fourth column holds a widget, not text, and is reached
    // through deleteButton.
    static QStringList row(LinksView& view, int row)
    {
        QStringList cells;
        for (int column = 0; column < 3; ++column)
            cells.append(view.table()->item(row, column)->text());
        return cells;
    }

    // Gives null when the Actions cell holds something other than a tool button, which is how the
    // tests recognize a row that cannot be deleted.
    static QToolButton* deleteButton(LinksView& view, int row)
    {
        return qobject_cast<QToolButton*>(view.table()->cellWidget(row, 3));
    }

    // Finds a row by title, so the tests need not know the order of the rows. The first match
    // wins, and -1 means no such title.
    static int rowOf(LinksView& view, const QString& title)
    {
        for (int r = 0; r < view.table()->rowCount(); ++r) {
            if (view.table()->item(r, 0)->text() == title)
                return r;
        }
        return -1;
    }

    // Builds the link without attaching it to a record. The caller adds it to the record that is
    // to hold it, which decides whether the row counts as its own or as incoming.
    static std::shared_ptr<KSRecordLink> linkTo(const KSRecordPtr& target, QStringList tags)
    {
        auto link = std::make_shared<KSRecordLink>();
        link->_recordId = target->id();
        link->_recordType = target->type();
        link->_tags = std::move(tags);
        return link;
    }

    // Reads what the store holds, so a change made only to the object in memory does not pass.
    static KSRecordPtr reload(const KSRecordPtr& record) { return storedCopy(record->id()); }
};

} // namespace

TEST_F(LinksViewTest, AnUnlinkedRecordShowsTheHeadingAddAndTheFourColumns)
{
    auto view = shownView(seed<Note>(kDay, QStringLiteral("Alone")));
    EXPECT_EQ(view->addButton()->text(), QStringLiteral("Add"));
    EXPECT_EQ(view->table()->rowCount(), 0);
    QStringList headings;
    for (int column = 0; column < view->table()->columnCount(); ++column)
        headings.append(view->table()->horizontalHeaderItem(column)->text());
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(headings, (QStringList { "Title", "Tags", "Created", "Actions" }));
}

TEST_F(LinksViewTest, AddingThroughThePickerLinksAndDeletingUnlinks)
{
    const auto note = seed<Note>(kDay, QStringLiteral("Source"));
    setClockTo(kDay, QTime(0, 30));
    const auto target = seed<Task>(kDay, QStringLiteral("Budget review"));
    auto view = shownView(note);

    // Set up before the click, so that the handler is in place when the picker opens.
    whenDialogOpens<SearchRecordDialog>([](SearchRecordDialog* dialog) {
        // No type is preset: the picker must offer every kind of record, and the target here is a
        // task while the source is a note.
        EXPECT_FALSE(dialog->type().has_value());
        QSignalSpy results(dialog, &SearchRecordDialog::resultsShown);
        QTest::keyClicks(dialog->searchField()->lineEdit(), QStringLiteral("budget"));
        QTest::keyClick(dialog->searchField()->lineEdit(), Qt::Key_Return);
        // A failed assertion leaves only this lambda. The test itself goes on and fails at the
        // checks that follow.
        ASSERT_TRUE(results.wait(10000));
        SearchResultList* list = dialog->resultList();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    });
    andWaitForRead(*view, [&] { QTest::mouseClick(view->addButton(), Qt::LeftButton); });

    ASSERT_EQ(note->links().size(), 1);
    EXPECT_EQ(note->links().first()->_recordId, target->id());
    EXPECT_EQ(note->links().first()->_recordType, QStringLiteral("task"));
    // A link made through the picker carries exactly one tag, the plain "Link", which is also what
    // makes it deletable.
    EXPECT_EQ(note->links().first()->_tags, QStringList { QStringLiteral("Link") });
    ASSERT_EQ(view->table()->rowCount(), 1);
    EXPECT_EQ(row(*view, 0), (QStringList { "Budget review", "Link", "1 Mar 2024" }));
    ASSERT_NE(deleteButton(*view, 0), nullptr);
    // Checked without waiting: once the table shows the new link, the store must already have it.
    ASSERT_EQ(reload(note)->links().size(), 1);

    andWaitForRead(*view, [&] { QTest::mouseClick(deleteButton(*view, 0), Qt::LeftButton); });
    EXPECT_TRUE(note->links().isEmpty());
    EXPECT_EQ(view->table()->rowCount(), 0);
    // Unlike after adding, the store may lag behind the table here, so the stored copy is polled.
    EXPECT_TRUE(waitUntil([&] { return reload(note)->links().isEmpty(); }));
}

TEST_F(LinksViewTest, OnlyOwnPlainLinksCanBeDeletedAndDeletingTakesOnlyTheirTag)
{
    const auto person = seed<Note>(kDay, QStringLiteral("Shown"));
    const auto manager = seed<Note>(kDay, QStringLiteral("Manager note"));
    const auto member = seed<Note>(kDay, QStringLiteral("Both tags"));
    // This link stays on the record but gets no row, as the row count below shows.
    const auto archived = seed<Note>(kDay, QStringLiteral("Archived"), false);
    // With the flag up the four links go in as one step, and storeNow then writes them together
    // before the view is made.
    person->suppressUpdates = true;
    person->addLink(linkTo(manager, { LinkTag::Manager }));
    person->addLink(linkTo(member, { LinkTag::Link, LinkTag::Member }));
    // A second link to the same record. It adds no row, and its Attendee tag does not appear in
    // the row's text.
    person->addLink(linkTo(member, { LinkTag::Attendee }));
    person->addLink(linkTo(archived, { LinkTag::Link }));
    storeNow(person);
    person->suppressUpdates = false;
    // A link held only by the other record.
    const auto meeting = std::make_shared<Meeting>();
    meeting->suppressUpdates = true;
    meeting->setTitle(QStringLiteral("Weekly"));
    meeting->addLink(linkTo(person, { LinkTag::Attendee }));
    storeNow(meeting);

    auto view = shownView(person);
    // Three rows out of five links: the manager, the member once for its two links, and the
    // meeting that links here. The archived note is left out.
    ASSERT_EQ(view->table()->rowCount(), 3);
    const int managerRow = rowOf(*view, QStringLiteral("Manager note"));
    const int memberRow = rowOf(*view, QStringLiteral("Both tags"));
    const int meetingRow = rowOf(*view, QStringLiteral("Weekly"));
    EXPECT_EQ(view->table()->item(managerRow, 1)->text(), QStringLiteral("Manager"));
    EXPECT_EQ(deleteButton(*view, managerRow), nullptr);
    // A row without a button still holds a widget of fixed size in its Actions cell.
    EXPECT_EQ(view->table()->cellWidget(managerRow, 3)->size(), QSize(40, 24));
    EXPECT_EQ(view->table()->item(memberRow, 1)->text(), QStringLiteral("Link, Member"));
    EXPECT_EQ(view->table()->item(meetingRow, 1)->text(), QStringLiteral("Attendee (links here)"));
    // An incoming link belongs to the other record, so it cannot be deleted from this side.
    EXPECT_EQ(deleteButton(*view, meetingRow), nullptr);

    ASSERT_NE(deleteButton(*view, memberRow), nullptr);
    const QList<KSRecordLinkPtr> before = person->links();
    andWaitForRead(*view, [&] { QTest::mouseClick(deleteButton(*view, memberRow), Qt::LeftButton); });
    QStringList remaining;
    for (const auto& link : person->links())
        remaining.append(link->_recordId + QLatin1Char(':') + link->_tags.join(QLatin1Char(',')));
    // Of the second link's tags Link and Member only Link is taken off, so the link itself
    // survives. The archived note's Link tag is untouched, though its row was not on show.
    EXPECT_EQ(remaining, (QStringList { manager->id() + ":Manager", member->id() + ":Member",
                                        member->id() + ":Attendee", archived->id() + ":Link" }));
    EXPECT_EQ(view->table()->rowCount(), 3);
    const int stillLinked = rowOf(*view, QStringLiteral("Both tags"));
    EXPECT_EQ(view->table()->item(stillLinked, 1)->text(), QStringLiteral("Member"));
    // With the plain tag gone the row stays but loses its button, because Member alone does not
    // allow deleting.
    EXPECT_EQ(deleteButton(*view, stillLinked), nullptr);

    // Undo puts the same links back in their places.
    auto* message = view->findChild<Snackbar*>();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), QStringLiteral("Removed the link to Both tags"));
    andWaitForRead(*view, [&] { QTest::mouseClick(message->actionButton(), Qt::LeftButton); });
    ASSERT_EQ(person->links().size(), before.size());
    // Ids are compared position by position, so a link that was recreated or put at the end would
    // fail as well as a missing one.
    for (qsizetype i = 0; i < before.size(); ++i) {
        EXPECT_EQ(person->links().at(i)->_id, before.at(i)->_id);
        EXPECT_EQ(person->links().at(i)->_tags, before.at(i)->_tags);
    }
}

TEST_F(LinksViewTest, LinksToGoneRecordsShowAsMissingAndTheRecordItselfIsNotOffered)
{
    const auto note = seed<Note>(kDay, QStringLiteral("Source"));
    const auto other = seed<Note>(kDay, QStringLiteral("Source two"));
    note->suppressUpdates = true;
    auto gone = std::make_shared<KSRecordLink>();
    // Well formed, but no record with this id is seeded, so the link leads nowhere.
    gone->_recordId = QStringLiteral("00000000-0000-4000-8000-000000000002");
    gone->_recordType = RecordKind::Note;
    gone->addTag(LinkTag::Member);
    note->addLink(gone);
    storeNow(note);
    note->suppressUpdates = false;

    auto view = shownView(note);
    ASSERT_EQ(view->table()->rowCount(), 1);
    EXPECT_EQ(view->table()->item(0, 0)->text(), QStringLiteral("(missing record)"));
    EXPECT_EQ(view->table()->item(0, 1)->text(), QStringLiteral("Member"));
    // Deletable although its one tag is Member, which blocks deleting while the target exists.
    // Otherwise a link to a gone record could never be cleared from here.
    ASSERT_NE(deleteButton(*view, 0), nullptr);
    andWaitForRead(*view, [&] { QTest::mouseClick(deleteButton(*view, 0), Qt::LeftButton); });
    EXPECT_TRUE(note->links().isEmpty());
    EXPECT_EQ(view->table()->rowCount(), 0);

    // The picker lists every "Source" record but the shown one.
    QStringList offered;
    // The handler writes into `offered` by reference, so that list has to outlive the dialog.
    whenDialogOpens<SearchRecordDialog>([&offered](SearchRecordDialog* dialog) {
        QSignalSpy results(dialog, &SearchRecordDialog::resultsShown);
        QTest::keyClicks(dialog->searchField()->lineEdit(), QStringLiteral("source"));
        QTest::keyClick(dialog->searchField()->lineEdit(), Qt::Key_Return);
        ASSERT_TRUE(results.wait(10000));
        for (int row = 0; row < dialog->resultList()->count(); ++row)
            offered.append(dialog->resultList()->item(row)->text());
        // Closes the picker without a choice, so nothing is linked.
        dialog->reject();
    });
    QTest::mouseClick(view->addButton(), Qt::LeftButton);
    // The click may return before the handler has run, so the test waits for its result.
    EXPECT_TRUE(waitUntil([&] { return !offered.isEmpty(); }));
    // Both titles match "source", so a single entry means that the shown note was left out.
    EXPECT_EQ(offered.size(), 1);
    EXPECT_TRUE(offered.first().contains(other->title())) << offered.first().toStdString();
}

TEST_F(LinksViewTest, CancellingThePickerWritesNothingAndATitleOpensTheRecordDialog)
{
    const auto note = seed<Note>(kDay, QStringLiteral("Source"));
    const auto other = seed<Note>(kDay, QStringLiteral("Other"));
    note->suppressUpdates = true;
    note->addLink(linkTo(other, { LinkTag::Link }));
    storeNow(note);
    note->suppressUpdates = false;
    auto view = shownView(note);
    // Made after the link is stored and the view has read it, so it counts only saves that come
    // later.
    SaveWatch saves(note);

    whenDialogOpens<SearchRecordDialog>(
        [](SearchRecordDialog* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    QTest::mouseClick(view->addButton(), Qt::LeftButton);
    // Saving is delayed, so a count of 0 right after the cancel would prove nothing. Waiting out
    // the delay makes it mean that no save was started.
    ASSERT_TRUE(settle(KSRecord::saveDelay()));
    EXPECT_EQ(note->links().size(), 1);
    EXPECT_EQ(saves.count(), 0);

    QTableWidget* table = view->table();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualItemRect(table->item(0, 0)).center());
    // Read straight after the click, so the click has to return with the dialog open and modal.
    auto* dialog = qobject_cast<RecordViewDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    // The record must not have loaded yet at this point, as wait() sees only signals that come
    // after it starts.
    QSignalSpy loaded(dialog->content(), &RecordLoadView::loaded);
    ASSERT_TRUE(loaded.wait(10000));
    EXPECT_EQ(dialog->content()->record()->id(), other->id());
    dialog->close();
}

TEST_F(LinksViewTest, EachSaveOfTheShownRecordReadsTheLinksAgain)
{
    const auto person = seed<Note>(kDay, QStringLiteral("Shown"));
    const auto boss = seed<Note>(kDay, QStringLiteral("Boss"));
    auto view = shownView(person);
    ASSERT_EQ(view->table()->rowCount(), 0);

    auto link = linkTo(boss, { LinkTag::Manager });
    // Here suppressUpdates is left alone, so the change is saved in the ordinary way. That save,
    // with no action on the view, has to start the new reading.
    andWaitForRead(*view, [&] { person->setLink(link); });
    ASSERT_EQ(view->table()->rowCount(), 1);
    EXPECT_EQ(view->table()->item(0, 1)->text(), QStringLiteral("Manager"));
}

namespace {

struct TagsCase
{
    // Used unchanged as the test's name, so it may hold only letters, digits and underscores and
    // must be unique.
    const char* name;
    QStringList ownTags; // none: the shown record holds no link to the other one
    // An empty list differs from none: the other record then holds a link without tags, shown as
    // "(links here)" alone.
    std::optional<QStringList> incomingTags; // none: the other record holds no link here
    QString shown;
};

class LinksViewTagsTest : public LinksViewTest, public ::testing::WithParamInterface<TagsCase>
{
};

} // namespace

TEST_P(LinksViewTagsTest, TagsAreShownAsWordsAndIncomingLinksSaySo)
{
    const TagsCase& c = GetParam();
    const auto shownRecord = seed<Note>(kDay, QStringLiteral("Shown"));
    const auto other = seed<Note>(kDay, QStringLiteral("Other"));
    // An empty list means no link at all here, so a link of the record's own without tags cannot
    // be described by a case.
    if (!c.ownTags.isEmpty()) {
        shownRecord->suppressUpdates = true;
        shownRecord->addLink(linkTo(other, c.ownTags));
        storeNow(shownRecord);
        shownRecord->suppressUpdates = false;
    }
    // The optional is tested, not the list inside it, so that an incoming link without tags is
    // still made.
    if (c.incomingTags) {
        other->suppressUpdates = true;
        other->addLink(linkTo(shownRecord, *c.incomingTags));
        storeNow(other);
        other->suppressUpdates = false;
    }
    auto view = shownView(shownRecord);
    // One row even when both records link to each other: own tags come first, then the incoming
    // ones. Link here with Member and Manager there gives "Link, Member, Manager (links here)".
    ASSERT_EQ(view->table()->rowCount(), 1);
    EXPECT_EQ(view->table()->item(0, 1)->text(), c.shown);
    // The stored tags keep their names.
    if (!c.ownTags.isEmpty()) {
        EXPECT_EQ(reload(shownRecord)->links().first()->_tags, c.ownTags);
    }
}

// Covers a tag without a wording of its own, "Mentor", which is shown as it is stored, next to
// known tags that are spelled out, such as "Parent organization".
INSTANTIATE_TEST_SUITE_P(
    Tags, LinksViewTagsTest,
    ::testing::Values(
        TagsCase { "ProjectTask", { LinkTag::ProjectTask }, std::nullopt, QStringLiteral("Project task") },
        TagsCase { "MeetingTask", { LinkTag::MeetingTask }, std::nullopt, QStringLiteral("Meeting task") },
        TagsCase { "ParentOrg", { LinkTag::ParentOrg }, std::nullopt, QStringLiteral("Parent organization") },
        TagsCase { "Several", { LinkTag::Link, LinkTag::Attendee }, std::nullopt, QStringLiteral("Link, Attendee") },
        TagsCase { "Unknown", { QStringLiteral("Mentor") }, std::nullopt, QStringLiteral("Mentor") },
        TagsCase { "Incoming", {}, QStringList { LinkTag::ProjectTask }, QStringLiteral("Project task (links here)") },
        TagsCase { "IncomingWithoutTags", {}, QStringList {}, QStringLiteral("(links here)") },
        TagsCase { "BothWays", { LinkTag::Link }, QStringList { LinkTag::Member, LinkTag::Manager },
                   QStringLiteral("Link, Member, Manager (links here)") }),
    [](const ::testing::TestParamInfo<TagsCase>& info) { return std::string(info.param.name); });
