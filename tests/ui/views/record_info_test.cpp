/*
 * Tests the record info panel by building notes in memory, showing the panel for them and reading
 * its child widgets by object name. The panel looks up the titles of linked records
 * asynchronously, so a test either waits until shownLinks stops giving its loading placeholder or
 * spies on a signal connected before show(). A link target has to be stored before the panel is
 * shown, because a target without an index entry is left out of the list. The archiving test goes
 * the other way, from a click in the panel through the record's save into the index.
 */
#include "core/app/app_state.h"
#include "core/records/search_text.h"
#include "core/records/note_record.h"
#include "core/store/store.h"
#include "ui/record_set_fixture.h"
#include "ui/views/record_info.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <qcoro/qcorotask.h>

namespace {

KSRecordLinkPtr linkTo(const QString& recordId)
{
    auto link = std::make_shared<KSRecordLink>();
    link->_recordId = recordId;
    link->_recordType = RecordKind::Note;
    link->addTag(LinkTag::Link);
    return link;
}

// The name has to belong to an existing QLabel of the panel, since the result of findChild is used
// at once.
QString labelText(const RecordInfo& info, const char* name)
{
    return info.findChild<QLabel*>(QString::fromLatin1(name))->text();
}

// What the outbound links area shows: its message, or the listed titles.
QStringList shownLinks(const RecordInfo& info)
{
    auto* area = info.findChild<QStackedWidget*>(QStringLiteral("outboundLinks"));
    if (auto* list = qobject_cast<QListWidget*>(area->currentWidget())) {
        QStringList titles;
        for (int row = 0; row < list->count(); ++row)
            titles.append(list->item(row)->text());
        return titles;
    }
    if (auto* label = qobject_cast<QLabel*>(area->currentWidget()))
        return { label->text() };
    // A current page that is neither a list nor a label counts as a look-up still running. Callers
    // compare with this exact text.
    return { QStringLiteral("<loading>") };
}

std::shared_ptr<Note> unsavedNote(const QString& title)
{
    // Updates are suppressed before the title is set, so that setting it does not start a save. A
    // test that needs saves turns the flag off again.
    auto note = std::make_shared<Note>();
    note->suppressUpdates = true;
    note->setTitle(title);
    return note;
}

class RecordInfoTest : public RecordSetTest
{
protected:
    // Shows the panel and waits for its outbound links.
    std::unique_ptr<RecordInfo> shownInfo(const KSRecordPtr& record)
    {
        auto info = std::make_unique<RecordInfo>(record);
        info->show();
        // The lambda borrows a plain pointer, which is good for as long as info owns the panel,
        // and the wait ends before info is returned. EXPECT is used because the ASSERT macros need
        // a function returning void, so after a timeout the panel is still handed back.
        const RecordInfo* panel = info.get();
        EXPECT_TRUE(
            waitUntil([panel] { return shownLinks(*panel) != QStringList { QStringLiteral("<loading>") }; }));
        return info;
    }
};

} // namespace

TEST_F(RecordInfoTest, ShowsIdAndBothDatesWithTheirTime)
{
    // The clock is set before the note is made, as a new note takes both its dates from it. The
    // day is shown without a leading zero and the hour with one: "5 Mar 2024, 09:15".
    setClockTo(QDate(2024, 3, 5), QTime(9, 15));
    auto note = std::make_shared<Note>();
    auto info = shownInfo(note);

    EXPECT_EQ(info->height(), RecordInfo::kHeight);
    EXPECT_EQ(labelText(*info, "recordIdLabel"), QStringLiteral("Record ID: ") + note->id());
    EXPECT_EQ(labelText(*info, "dateCreatedLabel"), QStringLiteral("Date Created: 5 Mar 2024, 09:15"));
    EXPECT_EQ(labelText(*info, "lastUpdatedLabel"), QStringLiteral("Last Updated: 5 Mar 2024, 09:15"));
    EXPECT_EQ(labelText(*info, "outboundLinksLabel"), QStringLiteral("Outbound Links:"));
}

TEST_F(RecordInfoTest, OutboundLinksListTheTitlesOfIndexedTargetsInLinkOrder)
{
    auto alpha = unsavedNote(QStringLiteral("Alpha"));
    auto beta = unsavedNote(QStringLiteral("Beta"));
    storeNow(alpha);
    storeNow(beta);
    const QString missing = QStringLiteral("00000000-0000-4000-8000-000000000000");

    struct Case
    {
        const char* name;
        QStringList targets;
        QStringList shown;
    };
    // Alpha is stored before Beta and also comes first in the alphabet, so the last case can only
    // give Beta, Alpha if the order of the links decides.
    const QList<Case> cases {
        { "no links", {}, { QStringLiteral("No links found.") } },
        { "only a target missing from the index", { missing }, { QStringLiteral("No links found.") } },
        { "found targets in link order, missing skipped",
          { beta->id(), missing, alpha->id() },
          { QStringLiteral("Beta"), QStringLiteral("Alpha") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The holder itself is never stored: the panel reads the links from the record object, and
        // only their targets need the index.
        auto holder = unsavedNote(QStringLiteral("Holder"));
        for (const QString& target : c.targets)
            holder->addLink(linkTo(target));
        auto info = shownInfo(holder);
        EXPECT_EQ(shownLinks(*info), c.shown);
    }
}

TEST_F(RecordInfoTest, LinksChangedDuringTheLookUpShowAnError)
{
    auto target = unsavedNote(QStringLiteral("Target"));
    storeNow(target);
    auto holder = unsavedNote(QStringLiteral("Holder"));
    holder->addLink(linkTo(target->id()));

    RecordInfo info(holder);
    // The spy is connected before show(), which starts the look-up, so the signal cannot be
    // missed.
    QSignalSpy shown(&info, &RecordInfo::linksShown);
    info.show();
    EXPECT_EQ(shownLinks(info), QStringList { QStringLiteral("<loading>") });
    // No event loop has run since show(), so this second link lands while the look-up is under
    // way, and the result no longer matches the record's links.
    holder->addLink(linkTo(target->id()));
    ASSERT_TRUE(shown.wait(10000));
    ASSERT_EQ(shownLinks(info).size(), 1);
    EXPECT_TRUE(shownLinks(info).first().startsWith(QStringLiteral("Error: ")))
        << shownLinks(info).first().toStdString();

    // The next look-up starts over and succeeds.
    info.refreshLinks();
    // The spy has already seen one signal, and wait() waits for a further one, that of the new
    // look-up. Both links point to the same record and its title is listed twice: duplicates are
    // not merged.
    ASSERT_TRUE(shown.wait(10000));
    EXPECT_EQ(shownLinks(info), (QStringList { QStringLiteral("Target"), QStringLiteral("Target") }));
}

TEST_F(RecordInfoTest, ClearingActiveArchivesTheRecordThroughItsSave)
{
    auto note = unsavedNote(QStringLiteral("To archive"));
    // unsavedNote turned updates off. They have to be on again for the click to lead to a save.
    note->suppressUpdates = false;
    storeNow(note);
    SaveWatch saves(note);
    auto info = shownInfo(note);
    auto* active = info->findChild<QCheckBox*>(QStringLiteral("activeCheckBox"));
    ASSERT_TRUE(active->isChecked());
    EXPECT_EQ(active->text(), QStringLiteral("Active"));

    QTest::mouseClick(active, Qt::LeftButton);
    EXPECT_FALSE(info->isActive());
    EXPECT_FALSE(note->active());
    ASSERT_TRUE(saves.waitFor(1));

    const auto store = AppState::instance().store();
    // Archiving is not deletion: the index still has an entry for the note, now inactive, while
    // the listing by date leaves it out.
    EXPECT_FALSE(QCoro::waitFor(store->getIndexRecord(note->id()))->active());
    EXPECT_TRUE(QCoro::waitFor(store->getRecordsByDate(2024, 3, 1)).isEmpty());
}

TEST_F(RecordInfoTest, SaysWhenOnlyTheFirstMegabyteOfTheTextIsSearchable)
{
    const auto cap = static_cast<int>(search_text::kMaxIndexedBytes);
    const struct
    {
        const char* name;
        int textBytes;
        bool cut;
    } cases[] = { { "at the cap", cap, false }, { "one byte over", cap + 1, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto note = unsavedNote(QStringLiteral("Long"));
        // The letter a takes one byte in UTF-8, so the number of characters equals the number of
        // bytes. The JSON around the text does not count towards the cap, or the case at the cap
        // would be cut too.
        note->setNotes(QStringLiteral(R"([{"insert":"%1"}])").arg(QString(c.textBytes, u'a')));
        RecordInfo info(note);
        QSignalSpy checked(&info, &RecordInfo::searchableTextChecked);
        info.show();
        ASSERT_TRUE(checked.wait(10000));
        auto* line = info.findChild<QLabel*>(QStringLiteral("searchCutLabel"));
        // The label carries its text in both cases, and only its visibility tells whether the text
        // was cut.
        EXPECT_EQ(line->isVisible(), c.cut);
        EXPECT_EQ(line->text(), QStringLiteral("Only the first 1 MB of this record's text is searchable."));
    }
}
