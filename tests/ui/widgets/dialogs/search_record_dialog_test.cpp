/*
 * Tests the dialog that searches for a record and hands back the one picked, or nothing. Each test
 * goes through pick(), which registers an action, shows the dialog and waits for its answer, so
 * the action runs inside that wait while the dialog is open. Within it, search() and titles() type
 * a text and read the list. An action must end by choosing a result or by closing the dialog,
 * because pick() returns only once there is an answer. Values to be compared later are copied out
 * into locals of the test.
 */
#include "core/app/app_logger.h"
#include "core/records/note_record.h"
#include "core/records/task_record.h"
#include "core/util/wait.h"
#include "support/settle.h"
#include "ui/modal_dialogs.h"
#include "ui/record_set_fixture.h"
#include "ui/widgets/dialogs/search_record_dialog.h"
#include "ui/widgets/search_field.h"
#include "ui/widgets/views/search_result_list.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <optional>

namespace {

const QDate kDay(2024, 3, 1);

class SearchRecordDialogTest : public RecordSetTest
{
protected:
    void SetUp() override
    {
        RecordSetTest::SetUp();
        _caller = std::make_unique<QWidget>();
        _caller->resize(800, 600);
        _caller->show();
    }
    void TearDown() override
    {
        // One test destroys the caller itself; resetting the empty pointer again does nothing.
        _caller.reset();
        RecordSetTest::TearDown();
    }

    // Opens the dialog, lets the action work in it, and returns what it handed back.
    std::optional<SearchRecord> pick(std::optional<QString> type,
                                     std::function<void(SearchRecordDialog*)> action)
    {
        // Registered before show(), so that the action is in place when the dialog appears.
        whenDialogOpens<SearchRecordDialog>(std::move(action));
        return waitForTask(SearchRecordDialog::show(_caller.get(), std::move(type)));
    }

    // Types the text and presses Enter, then waits for the results. With an empty text no keys are
    // sent and Enter alone starts the search. The results have to arrive after the key press has
    // returned, since wait() does not count earlier signals.
    static void search(SearchRecordDialog* dialog, const QString& text)
    {
        QSignalSpy shown(dialog, &SearchRecordDialog::resultsShown);
        QTest::keyClicks(dialog->searchField()->lineEdit(), text);
        QTest::keyClick(dialog->searchField()->lineEdit(), Qt::Key_Return);
        EXPECT_TRUE(shown.wait(10000));
    }

    // The titles keep the order of the rows, so comparing them checks the sorting as well.
    static QStringList titles(SearchRecordDialog* dialog)
    {
        QStringList shown;
        for (int row = 0; row < dialog->resultList()->count(); ++row)
            shown.append(dialog->resultList()->item(row)->text());
        return shown;
    }

    std::unique_ptr<QWidget> _caller;
};

} // namespace

TEST_F(SearchRecordDialogTest, WithoutAFilterFindsActiveRecordsByTitleAndHandsBackTheTappedOne)
{
    // "ann" occurs in three active titles, at the start, in capitals and in the middle of a word.
    // "Annex" would match too, but it is not active.
    seed<Note>(kDay, QStringLiteral("Joanna"));
    const auto annLee = seed<Note>(kDay, QStringLiteral("Ann Lee"));
    seed<Task>(kDay, QStringLiteral("ANNA"));
    seed<Note>(kDay, QStringLiteral("Bob"));
    seed<Note>(kDay, QStringLiteral("Annex"), false);

    QStringList shown;
    const auto chosen = pick(std::nullopt, [&](SearchRecordDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Search Record"));
        // Typing searches once the keys pause, without Enter.
        QTest::keyClicks(dialog->searchField()->lineEdit(), QStringLiteral("a"));
        // "Bob" has no "a" and "Annex" is not active, which leaves three.
        EXPECT_TRUE(waitUntil([&] { return dialog->resultList()->count() == 3; }));
        // Without this the next keys would be added to the first one and search for "aann".
        dialog->searchField()->lineEdit()->clear();

        search(dialog, QStringLiteral("ann"));
        shown = titles(dialog);
        SearchResultList* list = dialog->resultList();
        // An item view takes its mouse events on the viewport, and visualItemRect gives viewport
        // coordinates. Row 1 is the second result, "Ann Lee", so simply taking the first row would
        // not pass.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    });
    // This is the reverse of the order in which they were seeded, unlike the filtered list in the
    // next test.
    EXPECT_EQ(shown,
              (QStringList { QStringLiteral("ANNA"), QStringLiteral("Ann Lee"), QStringLiteral("Joanna") }));
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, (SearchRecord { annLee->id(), QStringLiteral("Ann Lee"), QStringLiteral("note") }));
}

TEST_F(SearchRecordDialogTest, AKindFilterListsThatKindOldestFirstAndKeysChooseToo)
{
    const auto first = seed<Task>(kDay, QStringLiteral("Write report"));
    seed<Note>(kDay, QStringLiteral("Report notes"));
    seed<Task>(kDay, QStringLiteral("Call about report"));
    seed<Task>(kDay, QStringLiteral("Old report"), false);

    QStringList shown;
    const auto chosen = pick(QStringLiteral("task"), [&](SearchRecordDialog* dialog) {
        // With a kind given, an empty text lists all active records of that kind.
        search(dialog, QString());
        shown = titles(dialog);
        // Down leaves the field for the first result; Enter chooses it.
        QTest::keyClick(dialog->searchField()->lineEdit(), Qt::Key_Down);
        EXPECT_TRUE(dialog->resultList()->hasFocus());
        QTest::keyClick(dialog->resultList(), Qt::Key_Return);
    });
    // All were seeded for the same day, and the one seeded first comes first. Sorting by title
    // would put "Call about report" on top.
    EXPECT_EQ(shown, (QStringList { QStringLiteral("Write report"), QStringLiteral("Call about report") }));
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->id, first->id());
}

TEST_F(SearchRecordDialogTest, CancelEscapeAndClosingHandBackNothing)
{
    seed<Note>(kDay, QStringLiteral("Lab"));
    const std::function<void(SearchRecordDialog*)> closers[] = {
        [](SearchRecordDialog* dialog) {
            // A result is on show when the dialog is cancelled, and it must not be handed back as
            // if it had been picked.
            search(dialog, QStringLiteral("Lab"));
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cancelButton")),
                              Qt::LeftButton);
        },
        [](SearchRecordDialog* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); },
        [](SearchRecordDialog* dialog) { dialog->close(); },
    };
    // Each way of closing gets a dialog of its own, as one that has given its answer is finished.
    for (const auto& closer : closers)
        EXPECT_FALSE(pick(std::nullopt, closer).has_value());

    // The caller going away takes the dialog with it; the waiting caller is told nothing was picked.
    const auto gone = pick(std::nullopt, [&](SearchRecordDialog*) { _caller.reset(); });
    // Getting here at all shows that the wait ended although the dialog was destroyed instead of
    // being closed.
    EXPECT_FALSE(gone.has_value());
}

TEST_F(SearchRecordDialogTest, ATextTooLongToSearchForIsReported)
{
    seed<Note>(kDay, QStringLiteral("Lab"));
    const QString expected = QStringLiteral(
        "Search failed: The search text is too long to search for; search for a shorter part of it");
    // Searching with a kind and without one must both report the failure, and in the same words.
    for (const std::optional<QString>& type :
         { std::optional<QString>(), std::optional(QStringLiteral("note")) }) {
        SCOPED_TRACE(type.value_or(QStringLiteral("any kind")).toStdString());
        // A new spy for each round, so an error from the round before can't satisfy the wait.
        QSignalSpy errors(&errorNotifier(), &ErrorNotifier::valueChanged);
        const auto picked = pick(type, [&](SearchRecordDialog* dialog) {
            // Within the field's length, but three bytes a character: past SQLite's pattern limit.
            dialog->searchField()->lineEdit()->setText(QString(20000, QChar(0x20AC)));
            // 20,000 euro signs are 60,000 bytes in UTF-8, while SQLite by default takes patterns
            // of up to 50,000 bytes.
            QTest::keyClick(dialog->searchField()->lineEdit(), Qt::Key_Return);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }));
            // Calling last() on an empty list is not allowed, and a failed EXPECT above does not
            // stop the action.
            if (!errors.isEmpty()) {
                EXPECT_EQ(errors.last().at(1).toString(), expected);
            }
            // Has to be reached even when a check has failed, because pick() waits for the dialog
            // to end. An ASSERT above would leave the action early and skip it.
            dialog->reject();
        });
        EXPECT_FALSE(picked.has_value());
    }
}
