/*
 * Follows the export dialog from three places that open it: the main window's shortcut, a card's
 * menu and the search page. Each test opens the dialog its own way, finds it among the top-level
 * windows, exports to a temporary file and counts the vCards in it, which shows whether all
 * records, one record or the search results were handed over.
 */
#include "core/app/app_state.h"
#include "core/records/person_record.h"
#include "ui/frames/search_frame.h"
#include "ui/interop/export_dialog.h"
#include "ui/record_set_fixture.h"
#include "ui/shell/main_screen.h"
#include "ui/views/record_view.h"
#include "ui/widgets/dialogs/record_view_dialog.h"
#include "ui/widgets/search_field.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// The dialog is not returned by the code that opens it, so the visible top-level widgets are
// polled. Gives null when none appears in time, which callers must check.
ExportDialog* waitForExportDialog()
{
    ExportDialog* shown = nullptr;
    waitUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<ExportDialog*>(widget); dialog && dialog->isVisible())
                shown = dialog;
        }
        return shown != nullptr;
    });
    return shown;
}

// The written file's text, once the dialog's export has written it.
QByteArray exportThrough(ExportDialog* dialog, const QString& out)
{
    // The path must not exist yet, or the wait below would end before the export had run.
    dialog->destinationEdit()->setText(out);
    QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(out); }));
    QFile file(out);
    // A file that cannot be opened gives an empty text, so the caller's vCard counts fail.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ExportEntryPointsTest : public RecordSetTest
{
protected:
    void SetUp() override
    {
        RecordSetTest::SetUp();
        // "ada" occurs in both "Ada" and "Adam" but not in "Grace Hopper", which lets the search
        // test tell results from the full set.
        _ada = seedPerson(QStringLiteral("Ada"), QStringLiteral("Lovelace"));
        _adam = seedPerson(QStringLiteral("Adam"), QStringLiteral("Smith"));
        seedPerson(QStringLiteral("Grace"), QStringLiteral("Hopper"));
    }

    // Lies in a temporary directory that belongs to one test's fixture, so the name is unused when
    // a test starts.
    QString out() const { return _files.filePath(QStringLiteral("out.vcf")); }

    QTemporaryDir _files;
    std::shared_ptr<Person> _ada;
    std::shared_ptr<Person> _adam;
};

} // namespace

TEST_F(ExportEntryPointsTest, ControlEInTheMainWindowOpensTheExportDialogForEverything)
{
    QWidget root;
    root.resize(900, 700);
    auto* layout = new QVBoxLayout(&root);
    layout->addWidget(new MainScreen(&root));
    root.show();
    // Qt delivers shortcuts only in the active window, so the key below would do nothing without
    // this.
    QApplication::setActiveWindow(&root);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root));

    QTest::keyClick(&root, Qt::Key_E, Qt::ControlModifier);
    ExportDialog* dialog = waitForExportDialog();
    ASSERT_NE(dialog, nullptr);
    // An empty id list stands for everything. Narrowed to people, the export then holds the three
    // seeded in SetUp.
    EXPECT_TRUE(dialog->selection().ids.isEmpty());
    dialog->kindBox()->setCurrentIndex(dialog->kindBox()->findData(RecordKind::Person));
    EXPECT_EQ(exportThrough(dialog, out()).count("BEGIN:VCARD"), 3);
}

TEST_F(ExportEntryPointsTest, TheCardMenuExportsItsRecordAlone)
{
    QWidget window;
    window.resize(900, 700);
    window.show();
    RecordViewDialog::show(&window, _ada->id());
    QAction* exportAction = nullptr;
    // The action is looked for repeatedly because the dialog may build its card after it has
    // opened.
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<RecordViewDialog*>(widget))
                exportAction = dialog->findChild<QAction*>(QStringLiteral("exportAction"));
        }
        return exportAction != nullptr;
    }));
    // Triggers the action directly, without opening the menu on screen.
    exportAction->trigger();
    ExportDialog* dialog = waitForExportDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->selection().ids, QStringList { _ada->id() });
    const QByteArray text = exportThrough(dialog, out());
    EXPECT_EQ(text.count("BEGIN:VCARD"), 1);
    EXPECT_TRUE(text.contains("FN:Ada Lovelace"));
}

TEST_F(ExportEntryPointsTest, TheSearchPageExportsItsResults)
{
    SearchFrame frame(std::make_shared<SearchLastQuery>());
    frame.resize(1000, 700);
    frame.show();
    QApplication::setActiveWindow(&frame);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    QSignalSpy shown(&frame, &SearchFrame::resultsShown);
    QTest::keyClicks(frame.searchField()->lineEdit(), QStringLiteral("ada"));
    QTest::keyClick(frame.searchField()->lineEdit(), Qt::Key_Return);
    // The results must be in before the export button is clicked, as they are what it exports.
    ASSERT_TRUE(shown.wait(10000));

    QTest::mouseClick(frame.exportButton(), Qt::LeftButton);
    ExportDialog* dialog = waitForExportDialog();
    ASSERT_NE(dialog, nullptr);
    const QByteArray text = exportThrough(dialog, out());
    EXPECT_EQ(text.count("BEGIN:VCARD"), 2);
    EXPECT_TRUE(text.contains("FN:Ada Lovelace"));
    EXPECT_TRUE(text.contains("FN:Adam Smith"));
    EXPECT_FALSE(text.contains("Hopper"));
}
