/*
 * Runs the import and export flows the way a user meets them. A test starts a coroutine from
 * interop_actions, which opens its own dialogs, then finds each dialog among the top-level
 * widgets, operates its buttons and waits until the coroutine has reported its end. The store, the
 * files on disk and the snackbar texts are read after that. The fixture holds the state both sides
 * share: the parent window, the temporary directory, the running task and its outcome. An outcome
 * has to be waited for before the next run starts or the test returns, because the coroutine uses
 * objects that belong to the fixture or the test body.
 */
#include "core/app/app_state.h"
#include "core/records/note_record.h"
#include "core/records/person_record.h"
#include "core/store/store.h"
#include "core/util/wait.h"
#include "ui/interop/export_dialog.h"
#include "ui/interop/import_preview_dialog.h"
#include "ui/interop/interop_actions.h"
#include "ui/interop/interop_progress.h"
#include "ui/record_set_fixture.h"
#include "ui/snackbar_recorder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

// Two good cards and, from line 11 on, one the file ends inside.
const QByteArray kAddressBook = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lovelace;Ada;;;\r\nFN:Ada Lovelace\r\n"
                                "EMAIL:ada@example.org\r\nEND:VCARD\r\n"
                                "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Grace Hopper\r\nEND:VCARD\r\n"
                                "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Cut Short\r\n";

// Searches by type because the dialogs are created inside the code under test and no pointer to
// them is handed out. Hidden widgets are passed over, so a dialog that was closed but not yet
// deleted is not mistaken for the one a second run opens.
template<typename Dialog> Dialog* shownDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<Dialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// The predicate stores what it finds in `dialog`, so the successful poll is also the result. When
// waitUntil gives up after its 10 seconds the pointer is still null, which is why callers assert
// it before use.
template<typename Dialog> Dialog* waitForDialog()
{
    Dialog* dialog = nullptr;
    waitUntil([&] { return (dialog = shownDialog<Dialog>()) != nullptr; });
    return dialog;
}

// Reads from the store and sorts, so that expected lists can be written in alphabetical order
// whatever order the store returns the records in.
QStringList titlesOf(const QString& kind)
{
    QStringList names;
    for (const KSRecordPtr& record : waitForTask(AppState::instance().store()->getRecordsByType(kind)))
        names.append(record->title());
    names.sort();
    return names;
}

// A person's title puts the last name first, so a card's FN of "First Last" is expected here as
// "Last, First", and the sorting goes by last name.
QStringList peopleNames()
{
    return titlesOf(RecordKind::Person);
}

// Creates the parent directories first, so a path such as vault/Daily/notes.md works in an empty
// directory. WriteOnly truncates, so an existing file is replaced. The file is closed when the
// function returns, and the content is then on disk for the import to read. A failing ASSERT
// leaves this function but not the test that called it.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Gives each test its own contacts.vcf in a temporary directory, a shown window to act as the
// dialogs' parent, and room for one running import.
class InteropDialogsTest : public RecordSetTest
{
protected:
    void SetUp() override
    {
        RecordSetTest::SetUp();
        _window.resize(900, 700);
        _window.show();
        // A fatal failure in SetUp keeps gtest from running the test body, so the tests can rely
        // on an exposed window and a written address book.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&_window));
        QFile file(_files.filePath(QStringLiteral("contacts.vcf")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kAddressBook);
    }

    // Starts the import of the address book and waits for its preview.
    ImportPreviewDialog* startImport()
    {
        // Without the reset, the outcome of an earlier run would satisfy the next wait at once,
        // before the new import had done anything.
        _outcome.reset();
        // A QCoro task starts running as soon as it is called, so the import is under way before
        // this function begins to wait. The task of an earlier run is replaced here, so that run
        // must have finished.
        _running.emplace(_run());
        return waitForDialog<ImportPreviewDialog>();
    }

    // Sets `_outcome` only after the whole import has returned, which makes has_value() the sign
    // that the coroutine is done. The path list is a local of the coroutine and therefore lives as
    // long as the import it is passed to.
    QCoro::Task<void> _run()
    {
        const QStringList paths { _files.filePath(QStringLiteral("contacts.vcf")) };
        _outcome = co_await interop_actions::importWithPreview(&_window, paths);
    }

    // Declared first and so destroyed last: the directory is removed after the task and the window
    // are gone.
    QTemporaryDir _files;
    QWidget _window;
    // Empty while an import runs, false when it was cancelled, true when it wrote.
    std::optional<bool> _outcome;
    std::optional<QCoro::Task<void>> _running;
};

TEST_F(InteropDialogsTest, ThePreviewCountsWhatAnImportWouldDoAndNamesTheUnreadableItemsLine)
{
    ImportPreviewDialog* preview = startImport();
    ASSERT_NE(preview, nullptr);
    QTableWidget* counts = preview->countsTable();
    // A fatal check, because the header and cell lookups below would return null for a missing
    // row.
    ASSERT_EQ(counts->rowCount(), 1);
    EXPECT_EQ(counts->verticalHeaderItem(0)->text(), QStringLiteral("People"));
    EXPECT_EQ(counts->item(0, 0)->text(), QStringLiteral("2"));
    EXPECT_EQ(counts->item(0, 1)->text(), QStringLiteral("0"));
    ASSERT_EQ(preview->failureList()->count(), 1);
    EXPECT_TRUE(preview->failureList()->item(0)->text().startsWith(QStringLiteral("contacts.vcf, line 11: ")))
        << preview->failureList()->item(0)->text().toStdString();
    // The test itself is about the preview, but the import still waits for an answer. Cancelling
    // and waiting lets the coroutine finish while the window and the outcome exist.
    QTest::mouseClick(preview->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return _outcome.has_value(); }));
}

// Runs the same file three times against one store: cancelled, imported, then previewed again. The
// order matters, since the first run must leave the store empty for the second to create both
// people, and the third depends on what the second wrote.
TEST_F(InteropDialogsTest, CancelWritesNothingAndImportWritesEveryReadableItem)
{
    SnackbarRecorder messages;
    // The pages read again what is shown once an import has written.
    int shownAgain = 0;
    const Subscription told = AppState::instance().addStoreListener([&] { ++shownAgain; });
    ImportPreviewDialog* preview = startImport();
    ASSERT_NE(preview, nullptr);
    QTest::mouseClick(preview->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return _outcome.has_value(); }));
    EXPECT_FALSE(*_outcome);
    EXPECT_TRUE(peopleNames().isEmpty());
    // A cancelled import must not announce a change, as nothing was written.
    EXPECT_EQ(shownAgain, 0);

    preview = startImport();
    ASSERT_NE(preview, nullptr);
    QTest::mouseClick(preview->importButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return _outcome.has_value(); }));
    EXPECT_TRUE(*_outcome);
    // Two records were created but the listeners were told once, so the notification belongs to
    // the import as a whole and not to each record.
    EXPECT_EQ(shownAgain, 1);
    EXPECT_EQ(peopleNames(), (QStringList { QStringLiteral("Hopper, Grace"), QStringLiteral("Lovelace, Ada") }));
    ASSERT_FALSE(messages.texts.isEmpty());
    // The two complete cards count as created, and the card without its end counts as failed
    // without holding up the others.
    EXPECT_EQ(messages.texts.last(), QStringLiteral("Import finished: 2 created, 0 updated, 0 skipped, 1 failed."));

    // The same file again: the preview says the records would be left as they are.
    preview = startImport();
    ASSERT_NE(preview, nullptr);
    // Column 0 counts the records that would be created and column 2 those left as they are, so
    // both people have moved from the former to the latter.
    EXPECT_EQ(preview->countsTable()->item(0, 0)->text(), QStringLiteral("0"));
    EXPECT_EQ(preview->countsTable()->item(0, 2)->text(), QStringLiteral("2"));
    // With nothing to create or update there is nothing to import, even though the cut card is
    // still in the file.
    EXPECT_FALSE(preview->importButton()->isEnabled());
    QTest::mouseClick(preview->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return _outcome.has_value(); }));
}

// Stops the import in its reading phase, before a preview exists. It cannot use startImport(),
// which waits for that preview.
TEST_F(InteropDialogsTest, ReadingTheFilesCanBeStoppedAndThenNothingIsWritten)
{
    // The 5000 cards replace the small address book from SetUp, so that there is reading left to
    // stop when the click arrives.
    QByteArray many;
    for (int i = 0; i < 5000; ++i)
        many += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Person " + QByteArray::number(i) + "\r\nEND:VCARD\r\n";
    writeFile(_files.filePath(QStringLiteral("contacts.vcf")), many);
    // With no delay the progress dialog appears even if reading is quick. The delay is static and
    // outlives this test, so it is put back right after the wait and before the first ASSERT,
    // which could leave the test early.
    InteropProgress::setShowDelay(std::chrono::milliseconds(0));
    SnackbarRecorder messages;
    _running.emplace(_run());
    InteropProgress* progress = waitForDialog<InteropProgress>();
    InteropProgress::setShowDelay(std::chrono::milliseconds(500));
    ASSERT_NE(progress, nullptr);
    ASSERT_TRUE(progress->cancelButton()->isVisible());
    QTest::mouseClick(progress->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return _outcome.has_value(); }));
    EXPECT_FALSE(*_outcome);
    // Stopping must end the import altogether rather than go on to a preview of what had been read
    // so far.
    EXPECT_EQ(shownDialog<ImportPreviewDialog>(), nullptr);
    ASSERT_FALSE(messages.texts.isEmpty());
    EXPECT_EQ(messages.texts.last(), QStringLiteral("Import cancelled: nothing was written."));
    EXPECT_TRUE(peopleNames().isEmpty());
}

// Builds the dialog directly for three scopes and compares what its boxes offer. The item data is
// compared, not the visible text.
TEST_F(InteropDialogsTest, TheExportDialogOffersTheFormatsAndKindsOfItsScope)
{
    struct Case
    {
        ExportScope scope;
        QStringList formats;
        QStringList kindsOfFirst;
        bool dayAndArchived;
    };
    // The empty scope offers all formats, and an empty kind ahead of the named ones. A scope with
    // ids narrows both lists: people alone leave vcard, while a meeting and a note leave icalendar
    // and markdown. The kinds are those of the format selected first, so the third case lists the
    // meeting under icalendar but not the note.
    const QList<Case> cases {
        { {}, { "vcard", "icalendar", "markdown" }, { "", "person", "org" }, true },
        { { { "p1" }, { RecordKind::Person }, "“Ada”" }, { "vcard" }, { "person" }, false },
        { { { "m1", "n1" }, { RecordKind::Meeting, RecordKind::Note }, "2 search results" },
          { "icalendar", "markdown" }, { "meeting" }, false },
    };
    for (const Case& one : cases) {
        auto* dialog = new ExportDialog(one.scope, &_window);
        QStringList formats;
        for (int i = 0; i < dialog->formatBox()->count(); ++i)
            formats.append(dialog->formatBox()->itemData(i).toString());
        QStringList kinds;
        for (int i = 0; i < dialog->kindBox()->count(); ++i)
            kinds.append(dialog->kindBox()->itemData(i).toString());
        EXPECT_EQ(formats, one.formats) << one.scope.description.toStdString();
        EXPECT_EQ(kinds, one.kindsOfFirst) << one.scope.description.toStdString();
        // The dialog is never shown here, so isVisible() would be false for each box.
        // isVisibleTo() asks whether the box would be visible once the dialog is.
        EXPECT_EQ(dialog->dayBox()->isVisibleTo(dialog), one.dayAndArchived);
        EXPECT_EQ(dialog->archivedBox()->isVisibleTo(dialog), one.dayAndArchived);
        EXPECT_EQ(dialog->selection().ids, one.scope.ids);
        // Compares two truth values: the suggested file ends in .vcf exactly when the first format
        // is vcard. That is so for the first two cases and not for the third.
        EXPECT_TRUE(dialog->destination().endsWith(QStringLiteral(".vcf")) == (one.formats.first() == "vcard"));
        delete dialog;
    }
}

// Three records are stored but two are people, so a count of 2 in the file and in the message
// shows that the chosen kind reached the export.
TEST_F(InteropDialogsTest, TheExportDialogsChoicesReachTheFileAndCancelWritesNone)
{
    seedPerson(QStringLiteral("Ada"), QStringLiteral("Lovelace"));
    seedPerson(QStringLiteral("Grace"), QStringLiteral("Hopper"));
    seed<Note>(QDate(2024, 3, 1), QStringLiteral("Engine notes"));
    const QString out = _files.filePath(QStringLiteral("people.vcf"));
    SnackbarRecorder messages;

    // Cancel comes first: after an accepted export the file would exist and the check for the
    // cancelled one could not tell anything.
    for (const bool accept : { false, true }) {
        bool done = false;
        // The coroutine reaches its captures through the lambda object, so `run` is a named local
        // that stays alive until the coroutine has finished. The wait for `done` below ensures
        // that it has.
        auto run = [&]() -> QCoro::Task<void> {
            co_await interop_actions::exportWithDialog(&_window, ExportScope {});
            done = true;
        };
        auto running = run();
        ExportDialog* dialog = waitForDialog<ExportDialog>();
        ASSERT_NE(dialog, nullptr);
        dialog->kindBox()->setCurrentIndex(dialog->kindBox()->findData(RecordKind::Person));
        dialog->destinationEdit()->setText(out);
        QTest::mouseClick(accept ? dialog->exportButton() : dialog->cancelButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return done; }));
        // The same line covers both passes: no file after cancel, a file after export.
        EXPECT_EQ(QFile::exists(out), accept);
    }
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_EQ(text.count("BEGIN:VCARD"), 2);
    EXPECT_TRUE(text.contains("FN:Ada Lovelace"));
    ASSERT_FALSE(messages.texts.isEmpty());
    EXPECT_EQ(messages.texts.last(), QStringLiteral("Exported 2 records to %1.").arg(out));
}

// One coroutine opens two dialogs in turn, first the folder chooser and then the preview, and each
// has to be answered before it goes on. The cancelled pass runs first, so that the store is still
// empty when its titles are checked.
TEST_F(InteropDialogsTest, AChosenFolderIsPreviewedAsItsMarkdownNotesAndImportedOnlyOnImport)
{
    // A small vault: front matter, a note in a subfolder titled by its heading, and a file of no known format.
    const QString vault = _files.filePath(QStringLiteral("vault"));
    writeFile(vault + QStringLiteral("/Engine.md"), "---\ntitle: Analytical Engine\ndate: 2024-03-01\n---\nGears.\n");
    writeFile(vault + QStringLiteral("/Daily/notes.md"), "# Bernoulli numbers\n\nNote G.\n");
    writeFile(vault + QStringLiteral("/.obsidian/app.json"), "{}");

    for (const bool accept : { false, true }) {
        bool done = false;
        auto run = [&]() -> QCoro::Task<void> {
            co_await interop_actions::chooseFolderAndImport(&_window);
            done = true;
        };
        auto running = run();
        QFileDialog* chooser = waitForDialog<QFileDialog>();
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(chooser->fileMode(), QFileDialog::Directory);
        chooser->selectFile(vault);
        // QFileDialog makes accept() protected while QDialog has it public, hence the cast. The
        // call is virtual, so the file dialog's own override still runs.
        static_cast<QDialog*>(chooser)->accept(); // as the chooser's own button does

        ImportPreviewDialog* preview = waitForDialog<ImportPreviewDialog>();
        ASSERT_NE(preview, nullptr);
        QTableWidget* counts = preview->countsTable();
        ASSERT_EQ(counts->rowCount(), 1);
        EXPECT_EQ(counts->verticalHeaderItem(0)->text(), QStringLiteral("Notes"));
        // The two Markdown files are counted, the one in the subfolder included. The JSON file
        // adds neither a row nor a failure, so it is passed over silently.
        EXPECT_EQ(counts->item(0, 0)->text(), QStringLiteral("2"));
        EXPECT_EQ(preview->failureList()->count(), 0);
        QTest::mouseClick(accept ? preview->importButton() : preview->cancelButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return done; }));
        // The first title comes from the front matter and the second from the heading, not from
        // the file name notes.md.
        EXPECT_EQ(titlesOf(RecordKind::Note),
                  accept ? (QStringList { QStringLiteral("Analytical Engine"), QStringLiteral("Bernoulli numbers") })
                         : QStringList {});
    }
}

} // namespace
