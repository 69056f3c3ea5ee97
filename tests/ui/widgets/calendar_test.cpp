/*
 * Drives the calendar dialog with key and mouse events and checks the selected day, the marks and
 * counts shown, and the day handed out by dayChosen. The dialog tests that need records seed them
 * before calling openCalendar, which waits until the month's marks and the year's activity have
 * been reported, so counts can be read straight away. Today is a fixed date, which keeps relative
 * dates and the span of the picture the same on each run. Dialogs still alive at the end are
 * deleted before the record set is taken down. The last test works on the picture alone and needs
 * no records.
 */
#include "core/records/note_record.h"
#include "ui/record_set_fixture.h"
#include "ui/widgets/calendar/activity_picture.h"
#include "ui/widgets/calendar/month_grid.h"
#include "ui/widgets/dialogs/calendar_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

namespace {

// Given to each dialog and picture as today, so "yesterday" is 19 March and "last friday" is 15
// March whatever the clock of the machine says.
const QDate kToday(2024, 3, 20); // a Wednesday

class CalendarTest : public RecordSetTest
{
protected:
    // A calendar on the day, shown, with its month's marks and the year's activity read.
    QPointer<CalendarDialog> openCalendar(QDate shown)
    {
        // No parent owns the dialog, so the test or TearDown has to delete it. The guarded pointer
        // turns null if the dialog is deleted earlier.
        QPointer<CalendarDialog> dialog = new CalendarDialog(shown, kToday, nullptr);
        // Both spies are attached before open(), or a signal sent while the window is still coming
        // up would be missed.
        QSignalSpy marks(dialog.data(), &CalendarDialog::marksShown);
        QSignalSpy activity(dialog.data(), &CalendarDialog::activityShown);
        dialog->open();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.data()));
        // The count is looked at first because wait() only notices signals that arrive after it is
        // called; marks already reported would otherwise run into the ten seconds and fail.
        EXPECT_TRUE(marks.count() > 0 || marks.wait(10000));
        EXPECT_TRUE(activity.count() > 0 || activity.wait(10000));
        return dialog;
    }

    void TearDown() override
    {
        // Deleting a dialog deletes the top-level windows it owns (its tooltip), so the list is
        // taken as guarded pointers first.
        QList<QPointer<CalendarDialog>> dialogs;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<CalendarDialog*>(widget))
                dialogs.append(dialog);
        }
        // A dialog that went together with an earlier one has left a null pointer here, and
        // deleting null does nothing.
        for (const QPointer<CalendarDialog>& dialog : dialogs)
            delete dialog.data();
        RecordSetTest::TearDown();
    }
};

} // namespace

TEST_F(CalendarTest, TheKeyboardMovesByDayWeekAndMonthAndHomeGoesToToday)
{
    // One record in the month shown and two on one day of the month before, so that the counts 1,
    // 2 and 0 below tell the months apart.
    seed<Note>(QDate(2024, 3, 5), QStringLiteral("March"));
    seed<Note>(QDate(2024, 2, 10), QStringLiteral("February"));
    seed<Note>(QDate(2024, 2, 10), QStringLiteral("February again"));
    auto dialog = openCalendar(QDate(2024, 3, 14));
    MonthGrid* grid = dialog->grid();
    EXPECT_EQ(grid->marksOf(QDate(2024, 3, 5)), 1);
    EXPECT_EQ(dialog->monthTitle()->text(), QStringLiteral("March 2024"));

    // Each step starts where the one before left the selection: from 14 March, Page Up gives 14
    // February, Right the 15th and Down, a week on, the 22nd.
    const struct
    {
        Qt::Key key;
        QDate selected;
        const char* month;
    } steps[] = {
        { Qt::Key_PageUp, QDate(2024, 2, 14), "February 2024" },
        { Qt::Key_Right, QDate(2024, 2, 15), "February 2024" },
        { Qt::Key_Down, QDate(2024, 2, 22), "February 2024" },
        { Qt::Key_PageUp, QDate(2024, 1, 22), "January 2024" },
        { Qt::Key_Up, QDate(2024, 1, 15), "January 2024" },
        { Qt::Key_Left, QDate(2024, 1, 14), "January 2024" },
        { Qt::Key_PageDown, QDate(2024, 2, 14), "February 2024" },
        { Qt::Key_Home, kToday, "March 2024" },
    };
    for (const auto& step : steps) {
        QTest::keyClick(grid, step.key);
        EXPECT_EQ(grid->selectedDate(), step.selected) << step.month;
        EXPECT_EQ(dialog->monthTitle()->text(), QString::fromUtf8(step.month));
    }

    QSignalSpy marks(dialog.data(), &CalendarDialog::marksShown);
    // Home left the selection on 20 March, so this lands on 20 February. The marks of the new
    // month are reported after the key press has returned, hence the wait before they are read.
    QTest::keyClick(grid, Qt::Key_PageUp);
    ASSERT_TRUE(marks.wait(10000));
    EXPECT_EQ(grid->marksOf(QDate(2024, 2, 10)), 2);
    EXPECT_EQ(grid->marksOf(QDate(2024, 3, 5)), 0) << "a month shows its own marks only";

    QSignalSpy chosen(dialog.data(), &CalendarDialog::dayChosen);
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.first().first().toDate(), QDate(2024, 2, 20));
}

TEST_F(CalendarTest, ATypedDateJumpsThereAndEnterOpensIt)
{
    // The calendar opens on 1 January 2024, so none of these days is selected beforehand. "14 Mar"
    // has no year and takes 2024.
    const struct
    {
        const char* typed;
        QDate day;
    } cases[] = {
        { "2024-02-29", QDate(2024, 2, 29) },
        { "14 Mar", QDate(2024, 3, 14) },
        { "yesterday", QDate(2024, 3, 19) },
        { "last friday", QDate(2024, 3, 15) },
    };
    for (const auto& c : cases) {
        auto dialog = openCalendar(QDate(2024, 1, 1));
        // Typing on the grid starts the date; the rest goes to the field it moved to.
        QTest::keyClicks(dialog->grid(), QString::fromUtf8(c.typed).left(1));
        ASSERT_TRUE(dialog->typedDate()->hasFocus()) << c.typed;
        QTest::keyClicks(dialog->typedDate(), QString::fromUtf8(c.typed).mid(1));
        // The letter typed on the grid must arrive in the field once, neither lost nor doubled
        // when the focus moves.
        EXPECT_EQ(dialog->typedDate()->text(), QString::fromUtf8(c.typed));
        // The selection follows the text as it is typed, before Enter is pressed.
        EXPECT_EQ(dialog->grid()->selectedDate(), c.day) << c.typed;

        QSignalSpy chosen(dialog.data(), &CalendarDialog::dayChosen);
        QTest::keyClick(dialog->typedDate(), Qt::Key_Return);
        ASSERT_EQ(chosen.count(), 1) << c.typed;
        EXPECT_EQ(chosen.first().first().toDate(), c.day);
        EXPECT_TRUE(dialog.isNull() || !dialog->isVisible()) << "the dialog closes once a day is chosen";
        // Removes a dialog that was only hidden, so the next case starts without it; if it has
        // already gone, the pointer is null.
        delete dialog.data();
    }
}

TEST_F(CalendarTest, ADayClickedOnTheGridIsOpened)
{
    auto dialog = openCalendar(QDate(2024, 3, 14));
    QSignalSpy chosen(dialog.data(), &CalendarDialog::dayChosen);
    QTest::mouseClick(dialog->grid(), Qt::LeftButton, {}, dialog->grid()->centreOf(QDate(2024, 3, 2)));
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.first().first().toDate(), QDate(2024, 3, 2));
}

TEST_F(CalendarTest, ThePictureShowsTheYearHoverNamesADayAndAClickOpensIt)
{
    // The picture starts on 20 March 2023, so 1 April 2023 falls inside it and 1 March 2023 before
    // it. The two notes on one day check that records are added up.
    seed<Note>(QDate(2024, 3, 5), QStringLiteral("one"));
    seed<Note>(QDate(2024, 3, 5), QStringLiteral("two"));
    seed<Note>(QDate(2023, 4, 1), QStringLiteral("a year ago"));
    seed<Note>(QDate(2023, 3, 1), QStringLiteral("before the picture"));
    auto dialog = openCalendar(kToday);
    ActivityPicture* picture = dialog->picture();
    EXPECT_EQ(picture->first(), QDate(2023, 3, 20));
    EXPECT_EQ(picture->countOf(QDate(2024, 3, 5)), 2);
    EXPECT_EQ(picture->countOf(QDate(2023, 4, 1)), 1);
    EXPECT_EQ(picture->countOf(QDate(2023, 3, 1)), 0);

    const QDate day(2024, 3, 5);
    QTest::mouseMove(picture, picture->pointOf(day));
    EXPECT_EQ(picture->hoveredDate(), day);
    // The widget's tooltip: the shown tooltip window comes and goes with the platform's timers.
    EXPECT_EQ(picture->toolTip(), QStringLiteral("2 records on 5 Mar 2024"));
    // Moving on to a day without records must replace the text of the day before, not leave it
    // standing.
    QTest::mouseMove(picture, picture->pointOf(QDate(2024, 3, 6)));
    EXPECT_EQ(picture->toolTip(), QStringLiteral("No records on 6 Mar 2024"));

    QSignalSpy chosen(dialog.data(), &CalendarDialog::dayChosen);
    QTest::mouseClick(picture, Qt::LeftButton, {}, picture->pointOf(day));
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.first().first().toDate(), day);
}

TEST(ActivityPictureTest, EveryDayOfTheYearHasItsOwnSquare)
{
    ActivityPicture picture(kToday);
    picture.resize(picture.sizeHint());
    // Going from day to point and back fails as soon as two days share a square, since dateAt can
    // give only one of them.
    for (QDate day = picture.first(); day <= picture.last(); day = day.addDays(1))
        ASSERT_EQ(picture.dateAt(picture.pointOf(day)), day) << day.toString().toStdString();
    EXPECT_FALSE(picture.dateAt(picture.pointOf(kToday.addDays(1))).isValid()) << "no square after the last day";
}
