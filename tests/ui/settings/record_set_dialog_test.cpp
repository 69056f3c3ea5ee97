/*
 * Drives the record set dialog by keyboard and mouse over a shown main window and checks what a
 * switch leaves behind. The fixture opens a store, counts store updates and shows the window; the
 * tests add record sets to the configuration before opening the dialog, which lists them after the
 * default one. A successful switch has to show in the configuration, the window title, the current
 * store and the update count, while a failed or cancelled one has to leave them as they were.
 */
#include "core/store/store.h"
#include "ui/settings/record_set_dialog.h"
#include "ui/shell_test_support.h"

#include <QComboBox>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

class RecordSetDialogTest : public ShellTest
{
protected:
    RecordSetDialogTest()
    {
        openStore();
        // Added after openStore(), so the tests can expect a count of zero without a switch and
        // exactly one after it.
        _storeSubscription = AppState::instance().addStoreListener([this] { ++_storeUpdates; });
        _mainWindow.setWindowTitle(QStringLiteral("Orlyth — Default"));
        _mainWindow.resize(1000, 700);
        _mainWindow.show();
    }

    // Gives the set a fresh UUID as its id and returns it, so a test can compare id, name and path
    // later. Making the set current is a separate step.
    RecordSet addRecordSet(const QString& name, const QString& path)
    {
        const RecordSet recordSet { QUuid::createUuid().toString(QUuid::WithoutBraces), name, path };
        AppConfig::setRecordSet(recordSet);
        return recordSet;
    }

    RecordSetDialog* openDialog()
    {
        auto* dialog = new RecordSetDialog(&_mainWindow);
        dialog->open();
        // Key clicks and focus changes need an active window, so the dialog is handed out only
        // after the wait.
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
        return dialog;
    }

    // Picks the entry with the arrow keys and opens it with Enter, as a user without a mouse would.
    static void chooseAndOpen(RecordSetDialog* dialog, int index)
    {
        moveTo(dialog, index);
        QTest::keyClick(dialog->recordSetBox(), Qt::Key_Return);
    }

    // The index must be a row that exists, because the loops end only when the box reaches it. At
    // most one of them does any work: going from row 0 to row 2 takes two Down presses, and from
    // there to row 1 a single Up.
    static void moveTo(RecordSetDialog* dialog, int index)
    {
        QComboBox* box = dialog->recordSetBox();
        box->setFocus();
        while (box->currentIndex() < index)
            QTest::keyClick(box, Qt::Key_Down);
        while (box->currentIndex() > index)
            QTest::keyClick(box, Qt::Key_Up);
    }

    QTemporaryDir _dataDir;
    QWidget _mainWindow;
    int _storeUpdates = 0;
    // Declared after the counter that its callback increments, so it is destroyed before the
    // counter.
    Subscription _storeSubscription;
};

TEST_F(RecordSetDialogTest, ShowsTheRecordSetsWithTheCurrentOneChosen)
{
    addRecordSet(QStringLiteral("Work"), _dataDir.filePath(QStringLiteral("work")));
    const RecordSet current = addRecordSet(QStringLiteral("Home"), _dataDir.filePath(QStringLiteral("home")));
    AppConfig::setCurrentRecordSet(current.id);
    RecordSetDialog* dialog = openDialog();
    EXPECT_EQ(dialog->size(), QSize(350, 200));
    QComboBox* box = dialog->recordSetBox();
    // The default set takes row 0, followed by Work in row 1 and Home in row 2, in the order they
    // were added.
    ASSERT_EQ(box->count(), 3);
    EXPECT_EQ(box->itemText(0), QStringLiteral("Default"));
    EXPECT_EQ(box->itemText(2), QStringLiteral("Home"));
    EXPECT_EQ(box->currentIndex(), 2);
    EXPECT_EQ(dialog->selectedId(), current.id);
}

TEST_F(RecordSetDialogTest, ChoosingASetSwitchesRetitlesClosesAndReloadsListeners)
{
    const RecordSet work = addRecordSet(QStringLiteral("Work"), _dataDir.filePath(QStringLiteral("work")));
    // QPointer turns null when the dialog is destroyed, which lets the test wait for its deletion
    // and not merely for it to be hidden.
    QPointer<RecordSetDialog> dialog = openDialog();
    chooseAndOpen(dialog, 1);

    EXPECT_EQ(AppConfig::currentRecordSetId(), work.id);
    EXPECT_TRUE(configText().contains(QStringLiteral("\"currentRecordSet\": \"%1\"").arg(work.id)));
    EXPECT_EQ(_mainWindow.windowTitle(), QStringLiteral("Orlyth — Work"));
    EXPECT_EQ(AppState::instance().store()->path(), work.path) << "the new store is current at once";
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return _storeUpdates == 1; }));
    EXPECT_TRUE(QFileInfo::exists(work.path + QStringLiteral("/store.json")));
}

TEST_F(RecordSetDialogTest, SetThatCannotBeOpenedIsReportedAndThePreviousSetStaysUsable)
{
    // An ordinary file stands where a directory would be needed, so no store can be created at
    // blocker/records beneath it.
    QFile blocker(_dataDir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString badPath = _dataDir.filePath(QStringLiteral("blocker/records"));
    addRecordSet(QStringLiteral("Broken"), badPath);
    const QString previousId = AppConfig::currentRecordSetId();
    const StorePtr previousStore = AppState::instance().store();

    QPointer<RecordSetDialog> dialog = openDialog();
    chooseAndOpen(dialog, 1);

    // The attempt has to fail before the checks below mean anything; until then an unchanged store
    // and title would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([] { return errorNotifier().value().has_value(); }));
    EXPECT_TRUE(errorNotifier().value()->contains(badPath)) << errorNotifier().value()->toStdString();
    EXPECT_TRUE(errorNotifier().value()->contains(QStringLiteral("[error]")));
    EXPECT_EQ(AppState::instance().store(), previousStore);
    EXPECT_EQ(AppConfig::currentRecordSetId(), previousId);
    EXPECT_TRUE(configText().contains(QStringLiteral("\"currentRecordSet\": \"%1\"").arg(previousId)));
    EXPECT_EQ(_mainWindow.windowTitle(), QStringLiteral("Orlyth — Default"));
    EXPECT_EQ(_storeUpdates, 0);
}

TEST_F(RecordSetDialogTest, ArrowKeysOnlyMoveTheChoiceAndCancelKeepsTheCurrentSet)
{
    const RecordSet work = addRecordSet(QStringLiteral("Work"), _dataDir.filePath(QStringLiteral("work")));
    addRecordSet(QStringLiteral("Home"), _dataDir.filePath(QStringLiteral("home")));
    const QString currentId = AppConfig::currentRecordSetId();
    const StorePtr currentStore = AppState::instance().store();
    QPointer<RecordSetDialog> dialog = openDialog();
    // Passing over Home and coming back to Work covers both directions, and neither step may
    // switch the store.
    moveTo(dialog, 2);
    moveTo(dialog, 1);
    EXPECT_EQ(dialog->recordSetBox()->currentText(), work.name);
    EXPECT_EQ(AppConfig::currentRecordSetId(), currentId);
    EXPECT_EQ(AppState::instance().store(), currentStore);
    EXPECT_EQ(_mainWindow.windowTitle(), QStringLiteral("Orlyth — Default"));

    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }));
    EXPECT_EQ(AppConfig::currentRecordSetId(), currentId);
    EXPECT_EQ(AppState::instance().store(), currentStore);
    EXPECT_EQ(_storeUpdates, 0);
}

TEST_F(RecordSetDialogTest, OpenSwitchesToTheChosenSet)
{
    const RecordSet home = addRecordSet(QStringLiteral("Home"), _dataDir.filePath(QStringLiteral("home")));
    QPointer<RecordSetDialog> dialog = openDialog();
    moveTo(dialog, 1);
    QTest::mouseClick(dialog->openButton(), Qt::LeftButton);
    EXPECT_EQ(AppConfig::currentRecordSetId(), home.id);
    EXPECT_EQ(_mainWindow.windowTitle(), QStringLiteral("Orlyth — Home"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return _storeUpdates == 1; }));
}

} // namespace
