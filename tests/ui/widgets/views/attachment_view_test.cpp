/*
 * Drives the attachments view of a record against real files: a temporary directory stands in for
 * the desktop, and the copies land under the record set's attachments directory. Most tests show a
 * view, drop files on it through synthetic drag events, wait for dropFinished, and then compare
 * the table's names with what is on disk. The others cover the file dialog, a folder among the
 * dropped files, files put there by a sync engine, deleting, opening, and a record id that cannot
 * serve as a directory name.
 */
#include "core/app/app_config.h"
#include "core/records/note_record.h"
#include "core/records/org_record.h"
#include "core/records/person_record.h"
#include "ui/record_set_fixture.h"
#include "ui/widgets/snackbar.h"
#include "ui/widgets/views/attachment_view.h"
#include "ui/widgets/views/url_catcher.h"

#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

class AttachmentsViewTest : public RecordSetTest
{
protected:
    void SetUp() override
    {
        RecordSetTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test works with a
        // missing desktop.
        ASSERT_TRUE(_desktop.isValid());
    }

    // A file on the "desktop" (a temporary directory) with that relative path and content.
    QString desktopFile(const QString& relativePath, const QByteArray& content)
    {
        const QString path = _desktop.filePath(relativePath);
        // The parent folders are made first, which lets "a/notes.txt" and "b/notes.txt" exist side
        // by side under the same file name.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        // QFile closes and flushes when it leaves scope here, so the content is on disk before the
        // caller drops the path.
        return path;
    }

    // The folder is left empty; it serves to put something other than a file into a drop.
    QString desktopFolder(const QString& name)
    {
        const QString path = _desktop.filePath(name);
        QDir().mkpath(path);
        return path;
    }

    // Waits until the window is exposed, because drop() and the mouse clicks need a view that is
    // laid out and visible.
    static std::unique_ptr<AttachmentsView> shownView(KSRecordPtr record)
    {
        auto view = std::make_unique<AttachmentsView>(std::move(record));
        view->resize(600, 400);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return view;
    }

    // Drags the files over the view and drops them, then waits until every copy is done.
    static void drop(AttachmentsView& view, const QStringList& paths)
    {
        // The events only borrow this object. sendEvent delivers them before it returns, so a
        // local that outlives both calls is enough.
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(path);
        mime.setUrls(urls);
        // The middle of the view, (300, 200) at the 600 by 400 size that shownView gives it.
        const QPointF point(view.width() / 2.0, view.height() / 2.0);
        QDragEnterEvent enter(point.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &enter);
        EXPECT_TRUE(enter.isAccepted());
        EXPECT_TRUE(view.dragging());
        EXPECT_TRUE(view.findChild<QWidget*>(QStringLiteral("dropTint"))->isVisible());
        // Made before the drop is sent, since the copies may end while the event is still being
        // handled. Such a signal is then in the count, and wait() is not needed.
        QSignalSpy finished(&view, &AttachmentsView::dropFinished);
        QDropEvent dropEvent(point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &dropEvent);
        // The drag state must end with the drop itself, not with the last copy, so this is checked
        // before the wait.
        EXPECT_FALSE(view.dragging());
        EXPECT_TRUE(finished.count() > 0 || finished.wait(10000));
    }

    // Names come in row order, so comparisons with a list also check how the table is sorted.
    static QStringList shownNames(const AttachmentsView& view)
    {
        QStringList names;
        for (int row = 0; row < view.table()->rowCount(); ++row)
            names << view.table()->item(row, 0)->text();
        return names;
    }

    // A file that cannot be opened gives the same empty result as an empty file, so compare
    // against content that is not empty.
    static QByteArray contentOf(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    // Removes the directory and all it holds when the fixture is destroyed after each test.
    QTemporaryDir _desktop;
};

TEST_F(AttachmentsViewTest, ShowingTheTabCreatesTheDirectoryAndAnEmptyTable)
{
    auto note = std::make_shared<Note>();
    const QString expected = AppConfig::currentRecordSet().path + "/attachments/note/" + note->id();
    // Constructed but not shown: the path is already known at this point, while the directory must
    // not exist yet.
    AttachmentsView hidden(note);
    EXPECT_EQ(hidden.directory(), expected);
    EXPECT_FALSE(QFileInfo::exists(expected)) << "nothing is made before the tab shows";

    auto view = shownView(note);
    EXPECT_TRUE(QFileInfo(expected).isDir());
    EXPECT_EQ(view->table()->rowCount(), 0);
    EXPECT_EQ(view->table()->horizontalHeaderItem(0)->text(), QStringLiteral("File Name"));
    EXPECT_EQ(view->table()->horizontalHeaderItem(1)->text(), QStringLiteral("Actions"));
    auto* heading = view->findChild<QLabel*>(QStringLiteral("attachmentsHeading"));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), QStringLiteral("Attachments (Drag and Drop)"));
    EXPECT_FALSE(view->findChild<QLabel*>(QStringLiteral("attachmentsUnavailable"))->isVisible());
}

TEST_F(AttachmentsViewTest, DirectoryIsNamedByKindKeyAndId)
{
    auto person = std::make_shared<Person>();
    auto view = shownView(person);
    drop(*view, { desktopFile(QStringLiteral("report.pdf"), "pdf") });
    const QString copied
        = AppConfig::currentRecordSet().path + "/attachments/person/" + person->id() + "/report.pdf";
    EXPECT_EQ(contentOf(copied), QByteArray("pdf"));

    auto org = std::make_shared<Organization>();
    // The kind key is "org", not the class name. A view that is never shown is enough, as only the
    // path is asked for.
    EXPECT_EQ(AttachmentsView(org).directory(),
              AppConfig::currentRecordSet().path + "/attachments/org/" + org->id());
}

TEST_F(AttachmentsViewTest, DroppedFilesAreCopiedListedAndReplacedByName)
{
    auto note = std::make_shared<Note>();
    auto view = shownView(note);
    const QString first = desktopFile(QStringLiteral("a/notes.txt"), "first");
    const QString second = desktopFile(QStringLiteral("b/notes.txt"), "second");
    drop(*view, { first, desktopFile(QStringLiteral("b/plan.md"), "plan") });
    EXPECT_EQ(shownNames(*view), QStringList({ "notes.txt", "plan.md" }));
    // The same file name from another folder: the row count stays at two and the content changes
    // from "first" to "second".
    drop(*view, { second });
    EXPECT_EQ(shownNames(*view), QStringList({ "notes.txt", "plan.md" }));
    EXPECT_EQ(contentOf(view->directory() + "/notes.txt"), QByteArray("second"));
    EXPECT_EQ(contentOf(first), QByteArray("first")) << "the dropped files stay where they were";
    // Hidden files are counted too, so a leftover whose name starts with a dot would raise the
    // number above 2.
    EXPECT_EQ(QDir(view->directory()).entryList(QDir::Files | QDir::Hidden).size(), 2)
        << "no temporary files left";
}

TEST_F(AttachmentsViewTest, AddFileChoosesFilesInAFileDialog)
{
    auto note = std::make_shared<Note>();
    auto view = shownView(note);
    const QString report = desktopFile(QStringLiteral("report.pdf"), "pdf");
    const QString plan = desktopFile(QStringLiteral("plan.md"), "plan");
    ASSERT_EQ(view->addButton()->text(), QStringLiteral("Add file…"));
    view->addButton()->click();
    // Looked up straight after click(), which therefore has to return while the dialog is still
    // open.
    auto* dialog = view->findChild<QFileDialog*>(QStringLiteral("addFilesDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    QSignalSpy finished(view.get(), &AttachmentsView::dropFinished);
    // Emitting the dialog's signal stands in for the user's choice, so the test does not depend on
    // how the dialog looks. The chosen files end in the same dropFinished signal as a drop.
    emit dialog->filesSelected({ report, plan });
    ASSERT_TRUE(finished.count() > 0 || finished.wait(10000));
    EXPECT_EQ(shownNames(*view), QStringList({ "plan.md", "report.pdf" }));
    EXPECT_EQ(contentOf(view->directory() + "/report.pdf"), QByteArray("pdf"));
}

TEST_F(AttachmentsViewTest, DroppedFolderEndsTheDropAndTellsTheUser)
{
    auto note = std::make_shared<Note>();
    auto view = shownView(note);
    // The order matters: one.txt is copied, the folder ends the drop, and two.txt is never
    // reached. The message has to name both paths that were left out.
    drop(*view,
         { desktopFile(QStringLiteral("one.txt"), "1"), desktopFolder(QStringLiteral("photos")),
           desktopFile(QStringLiteral("two.txt"), "2") });
    EXPECT_EQ(shownNames(*view), QStringList({ "one.txt" })) << "what was copied before the folder is listed";
    EXPECT_FALSE(QFileInfo::exists(view->directory() + "/two.txt"));
    EXPECT_FALSE(QFileInfo::exists(view->directory() + "/photos"));
    auto* snackbar = view->findChild<Snackbar*>();
    ASSERT_NE(snackbar, nullptr);
    EXPECT_TRUE(snackbar->text().contains(QStringLiteral("photos, two.txt")))
        << snackbar->text().toStdString();
}

TEST_F(AttachmentsViewTest, ASyncEnginesSecondVersionIsListedBesideTheFileAndItsTemporariesAreNot)
{
    auto note = std::make_shared<Note>();
    auto view = shownView(note);
    drop(*view, { desktopFile(QStringLiteral("report.pdf"), "mine") });
    // The part between "sync-conflict" and the extension ends in a device name, which the table
    // repeats as "from LAPTOP1".
    const QString copy = view->directory() + "/report.sync-conflict-20261216-002519-LAPTOP1.pdf";
    // Both files are written straight into the record's directory, past the view. The two pairs
    // need exactly the same type, or the braced list cannot be deduced.
    for (const auto& [path, content] : { std::pair { copy, QByteArray("theirs") },
                                         std::pair { view->directory() + "/.syncthing.report.pdf.tmp", QByteArray("half") } }) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // One more drop makes the view list its directory again, which brings in the files written
    // behind its back.
    drop(*view, { desktopFile(QStringLiteral("plan.md"), "plan") });
    EXPECT_EQ(shownNames(*view),
              QStringList({ "plan.md", "report.pdf",
                            "report.sync-conflict-20261216-002519-LAPTOP1.pdf (second version of report.pdf, from LAPTOP1)" }));
    EXPECT_EQ(contentOf(copy), QByteArray("theirs"));
}

TEST_F(AttachmentsViewTest, DeletingARowRemovesTheFileAtOnce)
{
    auto note = std::make_shared<Note>();
    auto view = shownView(note);
    drop(*view,
         { desktopFile(QStringLiteral("keep.txt"), "k"), desktopFile(QStringLiteral("gone.txt"), "g") });
    // Fatal on purpose: the click below goes to row 0 and would delete the wrong file if gone.txt
    // were not sorted first.
    ASSERT_EQ(shownNames(*view), QStringList({ "gone.txt", "keep.txt" }));
    QTest::mouseClick(qobject_cast<QToolButton*>(view->table()->cellWidget(0, 1)), Qt::LeftButton);
    // No wait and no question to the user: the file must be gone when the click returns.
    EXPECT_FALSE(QFileInfo::exists(view->directory() + "/gone.txt"));
    EXPECT_EQ(shownNames(*view), QStringList({ "keep.txt" }));
    EXPECT_EQ(view->entries(), QStringList({ "keep.txt" }));
}

TEST_F(AttachmentsViewTest, ClickingANameOpensTheFile)
{
    UrlCatcher catcher;
    // The handler is global to the application and is called by the slot's name, "open". It keeps
    // the test from starting a real program.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    auto note = std::make_shared<Note>();
    auto view = shownView(note);
    drop(*view, { desktopFile(QStringLiteral("doc.txt"), "d") });
    const QRect cell = view->table()->visualItemRect(view->table()->item(0, 0));
    // visualItemRect gives viewport coordinates, so the click is sent to the viewport and not to
    // the table.
    QTest::mouseClick(view->table()->viewport(), Qt::LeftButton, {}, cell.center());
    // Taken down before the assertion, which leaves the test when it fails and would leave the
    // handler pointing at a destroyed catcher.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened.first().toLocalFile(), view->directory() + "/doc.txt");
}

TEST_F(AttachmentsViewTest, IdThatIsNotAPlainNameGetsNoDirectory)
{
    auto note = std::make_shared<Note>();
    // The id is changed through the record's JSON form, so the record arrives the way a loaded one
    // does.
    nlohmann::ordered_json form = nlohmann::ordered_json::parse(note->toJson().toStdString());
    // Joined to attachments/note this would climb two levels and end at "escape" directly under
    // the record set, the path checked at the end.
    form["_id"] = "../../escape";
    auto loaded = KSRecord::getRecord(QString::fromStdString(form.dump()), RecordKind::Note);
    ASSERT_NE(loaded, nullptr);
    auto view = shownView(loaded);
    EXPECT_TRUE(view->directory().isEmpty());
    EXPECT_FALSE(view->table()->isEnabled());
    EXPECT_TRUE(view->findChild<QLabel*>(QStringLiteral("attachmentsUnavailable"))->isVisible());
    EXPECT_FALSE(QFileInfo::exists(AppConfig::currentRecordSet().path + "/escape"));
}

} // namespace
