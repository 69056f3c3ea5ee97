/*
 * Tests the application configuration dialog through its widgets: themes, index building and the
 * list of record sets. Each test opens the dialog over a plain main window, acts by key or mouse,
 * and compares the widgets with what has reached the configuration or store.json. Theme changes
 * take effect at once, while edits to a record set wait for Save, so the tests check both sides of
 * that line. Tests that look at store.json have to open a store first.
 */
#include "core/records/note_record.h"
#include "core/store/store.h"
#include "ui/settings/app_config_dialog.h"
#include "ui/settings/record_set_tab.h"
#include "ui/shell_test_support.h"
#include "ui/snackbar_recorder.h"
#include "ui/widgets/snackbar.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>
#include <QUuid>

namespace {

// Opens the dialog without blocking, so the test body can go on to operate it.
class AppConfigDialogTest : public ShellTest
{
protected:
    AppConfigDialog* openDialog()
    {
        // The window is made on first use and kept, so a test can close one dialog and open
        // another over the same window.
        if (!_mainWindow) {
            _mainWindow = std::make_unique<QWidget>();
            _mainWindow->resize(1200, 800);
            _mainWindow->show();
        }
        auto* dialog = new AppConfigDialog(_mainWindow.get());
        dialog->open();
        // An EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
        // value. The dialog is returned even when it was not exposed in time.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        return dialog;
    }

    // Reads the file on disk, so a check sees what was really written and not what the application
    // holds in memory. An unreadable file gives an empty string, which fails the contains()
    // checks. The path comes from the store, so one must be open.
    static QString storeJson()
    {
        QFile file(AppState::instance().store()->path() + QStringLiteral("/store.json"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    std::unique_ptr<QWidget> _mainWindow;
};

TEST_F(AppConfigDialogTest, HasTitleAndThreeTabs)
{
    AppConfigDialog* dialog = openDialog();
    EXPECT_EQ(dialog->size(), QSize(800, 600));
    const auto labels = dialog->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [](QLabel* l) { return l->text() == QStringLiteral("App Configuration"); }));
    ASSERT_EQ(dialog->tabs()->count(), 3);
    EXPECT_EQ(dialog->tabs()->tabText(0), QStringLiteral("General"));
    EXPECT_EQ(dialog->tabs()->tabText(1), QStringLiteral("Record Sets"));
    EXPECT_EQ(dialog->tabs()->tabText(2), QStringLiteral("About"));
}

// There is no Save step here: each key press must change the application state, the palette and
// store.json by itself.
TEST_F(AppConfigDialogTest, ChoosingDarkRecoloursAtOnceWritesStoreJsonAndIsShownNextTime)
{
    openStore();
    AppConfigDialog* dialog = openDialog();
    QComboBox* themes = dialog->generalTab()->themeBox();
    QStringList offered;
    for (int i = 0; i < themes->count(); ++i)
        offered << themes->itemText(i);
    EXPECT_EQ(offered, QStringList({ "blue", "green", "red", "purple", "dark" }));
    EXPECT_EQ(themes->currentText(), QStringLiteral("blue"));

    themes->setFocus();
    // End selects the last of the five themes, dark; Up then goes one back to purple. Stepping
    // through two themes shows that the file is written again on each change.
    QTest::keyClick(themes, Qt::Key_End);
    EXPECT_EQ(AppState::instance().themeName(), QStringLiteral("dark"));
    EXPECT_EQ(dialog->generalTab()->selectedTheme(), QStringLiteral("dark"));
    EXPECT_TRUE(storeJson().contains(QStringLiteral("\"theme\":\"dark\"")));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0x21, 0x21, 0x21));

    QTest::keyClick(themes, Qt::Key_Up);
    EXPECT_EQ(AppState::instance().themeName(), QStringLiteral("purple"));
    EXPECT_TRUE(storeJson().contains(QStringLiteral("\"theme\":\"purple\"")));

    dialog->close();
    // A new dialog is built, so the theme it shows comes from the saved state and not from the old
    // combo box.
    EXPECT_EQ(openDialog()->generalTab()->themeBox()->currentText(), QStringLiteral("purple"));
}

// Follows one index build from click to result and checks the button, the progress bar, the result
// label and the snackbar messages at both ends.
TEST_F(AppConfigDialogTest, BuildIndexTellsWhenItStartedAndHowManyRecordsItIndexed)
{
    openStore();
    for (const QString& title : { QStringLiteral("first"), QStringLiteral("second") }) {
        auto note = std::make_shared<Note>();
        note->setTitle(title);
        QCoro::waitFor(AppState::instance().store()->storeRecord(note));
    }
    // Has to exist before the click, or the message about the start would be missed.
    SnackbarRecorder recorder;
    AppConfigDialog* dialog = openDialog();
    QPushButton* build = dialog->generalTab()->buildIndexButton();
    QTest::mouseClick(build, Qt::LeftButton);
    EXPECT_TRUE(dialog->generalTab()->buildProgress()->isVisible());
    EXPECT_FALSE(dialog->generalTab()->buildResult()->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.texts.size() == 2; }));
    EXPECT_EQ(recorder.texts,
              QStringList({ "Index building started!", "Index building finished: 2 records indexed." }));
    // The messages belong to the main window, not to the dialog.
    EXPECT_EQ(_mainWindow->findChildren<Snackbar*>().size(), 1);
    // Waited for separately, as the final message may arrive before the button is enabled again.
    // The progress bar and the result are checked after that.
    EXPECT_TRUE(QTest::qWaitFor([&] { return build->isEnabled(); }));
    EXPECT_FALSE(dialog->generalTab()->buildProgress()->isVisible());
    QLabel* result = dialog->generalTab()->buildResult();
    EXPECT_TRUE(result->isVisible());
    // The time taken differs from run to run, so just its form is fixed: digits, a point and one
    // decimal, as in "2 records indexed in 0.1 s".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^2 records indexed in \\d+\\.\\d s$")).match(result->text()).hasMatch())
        << result->text().toStdString();
}

TEST_F(AppConfigDialogTest, CloseClosesTheDialogAndWritesNothing)
{
    openStore();
    // Both texts are taken before the dialog opens, so a write on opening would be noticed as well
    // as one on closing.
    const QString configBefore = configText();
    const QString storeBefore = storeJson();
    QPointer<AppConfigDialog> dialog = openDialog();
    ASSERT_TRUE(dialog->closeButton()->isVisible());
    EXPECT_EQ(dialog->closeButton()->text(), QStringLiteral("Close"));
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    // A QPointer turns null when its object is deleted, so this shows that closing destroys the
    // dialog and does not merely hide it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }));
    EXPECT_EQ(configText(), configBefore);
    EXPECT_EQ(storeJson(), storeBefore);
}

// Opens the popup of each combo box and checks by geometry that no row is cut off and nothing
// needs scrolling.
TEST_F(AppConfigDialogTest, EveryDropDownShowsItsWholeList)
{
    openStore();
    // Adds entries before the dialog is built, so that the record set box has a list longer than
    // one row.
    for (const QString& name : { QStringLiteral("Work"), QStringLiteral("Home"), QStringLiteral("Archive") })
        AppConfig::setRecordSet({ QUuid::createUuid().toString(QUuid::WithoutBraces), name, QDir::tempPath() });
    AppConfigDialog* dialog = openDialog();
    const QList<QComboBox*> boxes = dialog->findChildren<QComboBox*>();
    ASSERT_GE(boxes.size(), 2);
    for (QComboBox* box : boxes) {
        // findChildren() also returns boxes on tabs that are not in front, and those cannot show a
        // popup. The tab that contains the box is therefore selected first.
        for (int tab = 0; tab < dialog->tabs()->count(); ++tab) {
            if (dialog->tabs()->widget(tab)->isAncestorOf(box))
                dialog->tabs()->setCurrentIndex(tab);
        }
        ASSERT_TRUE(QTest::qWaitFor([box] { return box->isVisible(); }));
        box->showPopup();
        QAbstractItemView* list = box->view();
        ASSERT_TRUE(QTest::qWaitFor([list] { return list->isVisible(); }));
        // The rectangles are in viewport coordinates: the first row must not start above 0 and the
        // last must not end below the viewport's height. A scroll bar maximum of 0 confirms that
        // the whole list fits.
        const QRect firstRow = list->visualRect(list->model()->index(0, 0));
        const QRect lastRow = list->visualRect(list->model()->index(box->count() - 1, 0));
        EXPECT_GE(firstRow.top(), 0) << box->accessibleName().toStdString();
        EXPECT_LE(lastRow.bottom(), list->viewport()->height()) << box->accessibleName().toStdString();
        EXPECT_EQ(list->verticalScrollBar()->maximum(), 0) << box->accessibleName().toStdString();
        box->hidePopup();
    }
}

// The error is checked right after the click with no wait, so the failure has to be reported
// synchronously. The button must be usable again for another try.
TEST_F(AppConfigDialogTest, BuildIndexWithoutAStoreLogsTheError)
{
    AppConfigDialog* dialog = openDialog();
    QTest::mouseClick(dialog->generalTab()->buildIndexButton(), Qt::LeftButton);
    EXPECT_TRUE(errorNotifier().value()->contains(QStringLiteral("Index building failed")));
    EXPECT_TRUE(dialog->generalTab()->buildIndexButton()->isEnabled());
}

TEST_F(AppConfigDialogTest, AboutTabThanksTheComponentsOrlythIsBuiltOn)
{
    AppConfigDialog* dialog = openDialog();
    // Collects the label texts once. contains() on a string list compares whole strings, so each
    // heading and component has to be a label of its own with exactly this text.
    QStringList texts;
    for (QLabel* label : dialog->aboutTab()->findChildren<QLabel*>())
        texts << label->text();
    for (const char* text : { "About This App", "Privacy Statement", "Acknowledgments",
                              "This app is made possible thanks to the following open-source dependencies:" })
        EXPECT_TRUE(texts.contains(QString::fromLatin1(text))) << text;
    for (const char* name :
         { "- Qt 6 Widgets", "- QCoro", "- SQLite", "- SQLiteCpp", "- JSON for Modern C++ (nlohmann/json)",
           "- libical", "- Material Icons font", "- GoogleTest (development)", "- Google Benchmark (development)" })
        EXPECT_TRUE(texts.contains(QString::fromLatin1(name))) << name;
    // An address book must not claim to store no personal data.
    const QString privacy = texts.filter(QStringLiteral("stored in files")).value(0);
    // If no label mentions files, value(0) yields an empty text and this check fails.
    EXPECT_TRUE(privacy.contains(QStringLiteral("on this computer"))) << privacy.toStdString();
    EXPECT_FALSE(texts.join(u'\n').contains(QStringLiteral("does not collect, store")));
}

// Adds the record set tab of an opened dialog and helpers that compare the two lists a save must
// keep alike: the names in the combo box and those in the configuration.
class RecordSetTabTest : public AppConfigDialogTest
{
protected:
    // Opened in the constructor, so `_tab` is set before a test body begins.
    RecordSetTabTest() { _tab = openDialog()->recordSetTab(); }
    // The picker is static, and a test's picker may refer to that test's locals, so it is removed
    // when the test is over.
    ~RecordSetTabTest() override { RecordSetTab::setDirectoryPicker({}); }

    QStringList shownNames() const
    {
        QStringList names;
        for (int i = 0; i < _tab->recordSetBox()->count(); ++i)
            names << _tab->recordSetBox()->itemText(i);
        return names;
    }

    static QStringList savedNames()
    {
        QStringList names;
        for (const RecordSet& recordSet : AppConfig::recordSets())
            names << recordSet.name;
        return names;
    }

    // Goes through the form as a user would: start a new set, name it, save. The path is left to
    // follow the name, and the added set is the selected one afterwards.
    void addRecordSet(const QString& name)
    {
        _tab->createNewButton()->click();
        _tab->nameField()->setText(name);
        QTest::mouseClick(_tab->saveButton(), Qt::LeftButton);
    }

    // Belongs to the dialog, which in turn has `_mainWindow` as its parent.
    RecordSetTab* _tab;
};

TEST_F(RecordSetTabTest, StartsWithTheFirstRecordSetAndDeleteGreyedForTheLastOne)
{
    EXPECT_EQ(shownNames(), QStringList({ "Default" }));
    EXPECT_EQ(_tab->recordSetBox()->currentIndex(), 0);
    EXPECT_EQ(_tab->nameField()->text(), QStringLiteral("Default"));
    EXPECT_EQ(_tab->pathField()->text(), AppConfig::configPath() + QStringLiteral("/records/default"));
    EXPECT_FALSE(_tab->deleteButton()->isEnabled());
    const QString before = configText();
    // The click on the disabled button must do nothing: the last record set cannot be deleted.
    QTest::mouseClick(_tab->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(configText(), before);
}

TEST_F(RecordSetTabTest, ANewSetsFolderFollowsItsNameUntilThePathIsEdited)
{
    const QString records = AppConfig::configPath() + QStringLiteral("/records/");
    // The folder is made on disk without a record set that uses it, so the suggestion has to look
    // at the file system and moves on to "Work 2".
    QDir().mkpath(records + QStringLiteral("Work"));
    QTest::mouseClick(_tab->createNewButton(), Qt::LeftButton);
    _tab->nameField()->setText(QStringLiteral("Work"));
    EXPECT_EQ(_tab->pathField()->text(), records + QStringLiteral("Work 2")) << "a folder on disk is not reused";
    // A name is turned into a single folder name below records: the leading "../" is dropped and
    // the colon becomes a hyphen.
    _tab->nameField()->setText(QStringLiteral("../Client: ACME"));
    EXPECT_EQ(_tab->pathField()->text(), records + QStringLiteral("Client- ACME"));
    QTest::mouseClick(_tab->saveButton(), Qt::LeftButton);
    EXPECT_EQ(AppConfig::recordSets().last().path, records + QStringLiteral("Client- ACME"));
    // 36 characters is a UUID written without braces: 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(AppConfig::recordSets().last().id.size(), 36);

    QTest::mouseClick(_tab->createNewButton(), Qt::LeftButton);
    // Here the path is edited before the name, which ends the link between the two.
    _tab->pathField()->setText(QStringLiteral("/data/mine"));
    _tab->nameField()->setText(QStringLiteral("Home"));
    EXPECT_EQ(_tab->pathField()->text(), QStringLiteral("/data/mine")) << "a path the user typed stays";
}

TEST_F(RecordSetTabTest, CreateNewThenSaveAppendsARecordSetNamedNew)
{
    QTest::mouseClick(_tab->createNewButton(), Qt::LeftButton);
    const RecordSet fresh = _tab->selectedRecordSet();
    EXPECT_EQ(fresh.name, QStringLiteral("New"));
    EXPECT_EQ(fresh.path, AppConfig::configPath() + QStringLiteral("/records/New"));
    EXPECT_EQ(fresh.id.size(), 36);
    // An unsaved set is not in the list yet, so no entry is selected while the form already shows
    // its values.
    EXPECT_EQ(_tab->recordSetBox()->currentIndex(), -1);
    EXPECT_EQ(_tab->nameField()->text(), QStringLiteral("New"));
    EXPECT_EQ(AppConfig::recordSets().size(), 1) << "nothing is saved before Save";

    QTest::mouseClick(_tab->saveButton(), Qt::LeftButton);
    EXPECT_EQ(savedNames(), QStringList({ "Default", "New" }));
    // Comparing with the set read before Save shows that saving keeps the id and path given when
    // it was created.
    EXPECT_EQ(AppConfig::recordSets().last(), fresh);
    EXPECT_EQ(shownNames(), QStringList({ "Default", "New" }));
    EXPECT_EQ(_tab->recordSetBox()->currentIndex(), 1);
    EXPECT_TRUE(_tab->deleteButton()->isEnabled());
    EXPECT_FALSE(QDir(fresh.path).exists()) << "the directory is made when the set is first opened";
    EXPECT_TRUE(configText().contains(fresh.id));
}

// Saving takes the set out of its place and appends it: Default, Work, Home becomes Work, Home,
// Personal. The id stays the same, so it is still the same set under a new name.
TEST_F(RecordSetTabTest, SavingAnEditedRecordSetMovesItToTheEnd)
{
    addRecordSet(QStringLiteral("Work"));
    addRecordSet(QStringLiteral("Home"));
    ASSERT_EQ(shownNames(), QStringList({ "Default", "Work", "Home" }));

    _tab->recordSetBox()->setFocus();
    // The last added set is selected, so the Home key is needed to go back to the first entry.
    QTest::keyClick(_tab->recordSetBox(), Qt::Key_Home);
    EXPECT_EQ(_tab->nameField()->text(), QStringLiteral("Default"));
    const QString id = _tab->selectedRecordSet().id;
    _tab->nameField()->clear();
    QTest::keyClicks(_tab->nameField(), QStringLiteral("Personal"));
    QTest::mouseClick(_tab->saveButton(), Qt::LeftButton);

    EXPECT_EQ(shownNames(), QStringList({ "Work", "Home", "Personal" }));
    EXPECT_EQ(savedNames(), shownNames());
    EXPECT_EQ(AppConfig::recordSets().last().id, id);
    EXPECT_EQ(_tab->recordSetBox()->currentText(), QStringLiteral("Personal"));
}

// Deletes the set that is both first and current. The remaining one takes over as current, fills
// the form and, being the last, can no longer be deleted.
TEST_F(RecordSetTabTest, DeletingTheCurrentFirstSetMakesTheSecondCurrent)
{
    addRecordSet(QStringLiteral("Work"));
    _tab->recordSetBox()->setFocus();
    QTest::keyClick(_tab->recordSetBox(), Qt::Key_Home);
    const QString defaultId = _tab->selectedRecordSet().id;
    ASSERT_EQ(AppConfig::currentRecordSetId(), defaultId);

    QTest::mouseClick(_tab->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(savedNames(), QStringList({ "Work" }));
    EXPECT_EQ(AppConfig::currentRecordSet().name, QStringLiteral("Work"));
    EXPECT_FALSE(configText().contains(defaultId));
    EXPECT_EQ(_tab->nameField()->text(), QStringLiteral("Work"));
    EXPECT_EQ(shownNames(), QStringList({ "Work" }));
    EXPECT_FALSE(_tab->deleteButton()->isEnabled());
}

// The refusal keeps the form open for correction: the second Save uses the same new set with an
// absolute path, stores it and takes the message away.
TEST_F(RecordSetTabTest, RelativePathIsRefusedWithAMessage)
{
    QTest::mouseClick(_tab->createNewButton(), Qt::LeftButton);
    _tab->pathField()->setText(QStringLiteral("records/mine"));
    QTest::mouseClick(_tab->saveButton(), Qt::LeftButton);
    EXPECT_EQ(AppConfig::recordSets().size(), 1);
    EXPECT_FALSE(_tab->formMessage()->isHidden());
    EXPECT_FALSE(_tab->formMessage()->text().isEmpty());

    _tab->pathField()->setText(QDir::tempPath() + QStringLiteral("/mine"));
    QTest::mouseClick(_tab->saveButton(), Qt::LeftButton);
    EXPECT_EQ(AppConfig::recordSets().size(), 2);
    EXPECT_TRUE(_tab->formMessage()->isHidden());
}

TEST_F(RecordSetTabTest, DirectoryPickerFillsThePathUnlessCancelled)
{
    QString offeredStart;
    QString answer = QStringLiteral("/data/journal");
    // Stands in for the folder dialog. It captures by reference, so changing `answer` later
    // changes what the next click returns.
    RecordSetTab::setDirectoryPicker([&](QWidget*, const QString& start) {
        offeredStart = start;
        return answer;
    });
    const QString before = _tab->pathField()->text();
    QTest::mouseClick(_tab->pickDirectoryButton(), Qt::LeftButton);
    EXPECT_EQ(offeredStart, before);
    EXPECT_EQ(_tab->pathField()->text(), QStringLiteral("/data/journal"));

    // An empty answer stands for a cancelled choice and must leave the path as it was.
    answer.clear();
    QTest::mouseClick(_tab->pickDirectoryButton(), Qt::LeftButton);
    EXPECT_EQ(_tab->pathField()->text(), QStringLiteral("/data/journal"));
    EXPECT_EQ(AppConfig::recordSets().first().path, before) << "picking saves nothing";
}

} // namespace

TEST_F(RecordSetTabTest, RenamingTheOpenSetRetitlesTheWindowAndAnotherSetDoesNot)
{
    // The main window here is a bare QWidget without a title of its own, so the test provides one
    // that names the open set.
    _mainWindow->setWindowTitle(QStringLiteral("Orlyth — Default"));
    _tab->nameField()->setText(QStringLiteral("Journal"));
    QTest::mouseClick(_tab->saveButton(), Qt::LeftButton);
    EXPECT_EQ(_mainWindow->windowTitle(), QStringLiteral("Orlyth — Journal"));

    // Saving a set that is not the open one must leave the title alone.
    addRecordSet(QStringLiteral("Elsewhere"));
    EXPECT_EQ(savedNames(), QStringList({ "Journal", "Elsewhere" }));
    EXPECT_EQ(_mainWindow->windowTitle(), QStringLiteral("Orlyth — Journal"));
}
