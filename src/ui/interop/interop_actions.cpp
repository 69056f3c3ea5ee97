/*
 * Runs imports and exports from the user's choice to the closing message, as coroutines that give
 * control back to the event loop while they wait. An import passes over the same files twice: a
 * dry run feeds the preview, and a second run writes once the preview is accepted. An export reads
 * its settings from the dialog and hands them to interop_formats. A flag shared by the whole file
 * keeps two runs from overlapping. The parent window may close during any wait, so it is held in a
 * QPointer and checked again before new dialogs are built on it.
 */
#include "ui/interop/interop_actions.h"

#include "core/app/app_logger.h"
#include "core/app/app_state.h"
#include "core/interop/interop_formats.h"
#include "core/store/store.h"
#include "ui/interop/import_preview_dialog.h"
#include "ui/interop/interop_progress.h"
#include "ui/widgets/dialogs/modal_wait.h"
#include "ui/widgets/snackbar.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <exception>
#include <functional>
#include <optional>
#include <tuple>

namespace interop_actions {

namespace {

Logger logger()
{
    return getLogger(QStringLiteral("Interop"));
}

// True while a RunningFlag exists; set and cleared by nothing else.
bool running = false;

// Lives in the coroutine's frame, so the flag is cleared on every way out: a plain return, a
// cancel or an exception. Create it only after refuseWhileRunning has returned false, since a
// second instance would clear the flag of the first.
struct RunningFlag
{
    RunningFlag() { running = true; }
    ~RunningFlag() { running = false; }
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;
};

// Drops the message when the window is gone, so callers need not check the parent first.
void tell(const QPointer<QWidget>& parent, const QString& text)
{
    if (parent)
        showSnackbar(parent, text);
}

bool refuseWhileRunning(const QPointer<QWidget>& parent)
{
    if (!running)
        return false;
    tell(parent, QObject::tr("An import or export is still running."));
    return true;
}

// The progress bar of one run; gone with the run.
class ProgressGuard final
{
public:
    ProgressGuard(const QPointer<QWidget>& parent, const QString& text, int steps)
    {
        if (parent)
            _progress = new InteropProgress(text, steps, parent);
    }
    // The bar is a child of the window and may have been deleted with it; the QPointer is then
    // null, and deleting null does nothing.
    ~ProgressGuard() { delete _progress.data(); }
    ProgressGuard(const ProgressGuard&) = delete;
    ProgressGuard& operator=(const ProgressGuard&) = delete;

    void setStepsDone(int done)
    {
        if (_progress)
            _progress->setStepsDone(done);
    }

    // Offers "Cancel", which calls `cancel` once.
    void allowCancel(std::function<void()> cancel)
    {
        if (!_progress)
            return;
        _progress->setCancellable(true);
        // The bar is also the context object, so the connection ends with it and the callback
        // cannot run later.
        QObject::connect(_progress, &InteropProgress::cancelRequested, _progress, std::move(cancel));
    }

private:
    QPointer<InteropProgress> _progress;
};

// The files to import: each file named, and every file of a known format below a folder named.
QStringList filesOf(const QStringList& paths)
{
    QStringList files;
    for (const QString& path : paths) {
        // A path that is not a folder passes through unchecked, even if no such file exists, and a
        // file named twice is listed twice.
        if (QFileInfo(path).isDir())
            files += interop_formats::filesBelow(path);
        else
            files.append(path);
    }
    return files;
}

// The items of the files; nothing when the user stopped a dry run, which only reads and so may stop
// at any item. A run that writes goes to its end.
QCoro::Task<std::optional<QList<FileImportItem>>> runImport(QPointer<QWidget> parent, QStringList files,
                                                            bool dryRun)
{
    // Must be declared before the progress bar: locals are destroyed in reverse order, so the bar
    // and its cancel callback, which refers to the run, go first.
    ImportRun run(AppState::instance().store(), dryRun);
    ProgressGuard progress(parent, dryRun ? QObject::tr("Reading the files…") : QObject::tr("Importing…"),
                           static_cast<int>(files.size()));
    if (dryRun)
        progress.allowCancel([&run] { run.stop(); });
    QList<FileImportItem> items;
    int done = 0;
    for (const QString& file : files) {
        const QList<ImportItem> fileItems = co_await run.importFile(file);
        // Checked after each file, before its items are added: a stop during the second of three
        // files discards the first file's items too and leaves the third unread.
        if (run.stopped())
            co_return std::nullopt;
        for (const ImportItem& item : fileItems)
            items.append({ file, item });
        progress.setStepsDone(++done);
    }
    co_return items;
}

// What the user chose in the chooser, nothing when cancelled. Deletes the chooser.
QCoro::Task<QStringList> choosePaths(QFileDialog* chooser)
{
    chooser->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    // The chooser is a child of the window and may be deleted with it while we wait, so only the
    // guard is used afterwards.
    QPointer<QFileDialog> guard(chooser);
    const int result = co_await openAndWait(chooser);
    if (!guard)
        co_return QStringList {};
    // Read before the deletion is requested, and returned only if the user accepted.
    const QStringList chosen = guard->selectedFiles();
    guard->deleteLater();
    if (result != QDialog::Accepted)
        co_return QStringList {};
    co_return chosen;
}

// Problems are counted apart from the exported records: 3 exported and 2 problems give "Exported 3
// records to …. 2 could not be read and were left out."
QString exportedText(const ExportReport& report, const QString& destination)
{
    QString text = report.exported.size() == 1
        ? QObject::tr("Exported 1 record to %1.").arg(destination)
        : QObject::tr("Exported %1 records to %2.").arg(report.exported.size()).arg(destination);
    if (!report.problems.isEmpty())
        text += QObject::tr(" %1 could not be read and were left out.").arg(report.problems.size());
    return text;
}

} // namespace

QCoro::Task<void> chooseAndImport(QPointer<QWidget> parent)
{
    // Checked here so that the user is not asked for files in vain. The flag itself is not set
    // yet: importWithPreview checks it again and would refuse its own caller.
    if (!parent || refuseWhileRunning(parent))
        co_return;
    auto* chooser = new QFileDialog(parent, QObject::tr("Import"));
    chooser->setFileMode(QFileDialog::ExistingFiles);
    chooser->setNameFilters({ QObject::tr("vCard, iCalendar and Markdown (*.vcf *.ics *.md)"),
                              QObject::tr("vCard (*.vcf)"), QObject::tr("iCalendar (*.ics)"),
                              QObject::tr("Markdown (*.md)") });
    const QStringList chosen = co_await choosePaths(chooser);
    if (!chosen.isEmpty())
        co_await importWithPreview(parent, chosen);
}

QCoro::Task<void> chooseFolderAndImport(QPointer<QWidget> parent)
{
    if (!parent || refuseWhileRunning(parent))
        co_return;
    auto* chooser = new QFileDialog(parent, QObject::tr("Import a Folder"));
    chooser->setFileMode(QFileDialog::Directory);
    chooser->setOption(QFileDialog::ShowDirsOnly);
    const QStringList chosen = co_await choosePaths(chooser);
    if (!chosen.isEmpty())
        co_await importWithPreview(parent, chosen);
}

QCoro::Task<bool> importWithPreview(QPointer<QWidget> parent, QStringList paths)
{
    if (!parent || refuseWhileRunning(parent))
        co_return false;
    // Held until this coroutine ends, so the open preview counts as running too.
    const RunningFlag flag;
    // A folder's walk may take a while (a vault of thousands of notes); not on the UI thread.
    const QStringList files = co_await QtConcurrent::run(filesOf, paths);
    if (!parent)
        co_return false;
    if (files.isEmpty()) {
        tell(parent, QObject::tr("No vCard, iCalendar or Markdown file to import."));
        co_return false;
    }
    try {
        // The bar of the dry run is gone when this returns, so it does not cover the preview.
        const std::optional<QList<FileImportItem>> preview = co_await runImport(parent, files, true);
        if (!parent)
            co_return false;
        if (!preview) {
            tell(parent, QObject::tr("Import cancelled: nothing was written."));
            co_return false;
        }
        auto* dialog = new ImportPreviewDialog(*preview, parent);
        const int answer = co_await openAndWait(dialog);
        if (answer != QDialog::Accepted)
            co_return false;
        // Reads the files afresh instead of reusing the preview's items, so a file changed in
        // between is imported as it is now.
        const std::optional<QList<FileImportItem>> imported = co_await runImport(parent, files, false);
        // Counted from the writing run, so the message tells what was done and not what the
        // preview expected. That run offers no "Cancel"; the empty list merely covers a missing
        // result.
        const ImportTally tally(imported.value_or(QList<FileImportItem> {}));
        logger().info(QStringLiteral("Imported %1 file(s): %2").arg(files.size()).arg(tally.summary()));
        // The pages read what they show again: the window does not take its own writes for changes.
        if (tally.written() > 0 && AppState::instance().hasStore())
            AppState::instance().notifyStoreListeners();
        tell(parent, QObject::tr("Import finished: %1.").arg(tally.summary()));
        // True means that the run reached its end, even if some of its items failed.
        co_return true;
    } catch (const std::exception& error) {
        logger().error(QStringLiteral("Import failed: %1").arg(QString::fromUtf8(error.what())));
        tell(parent, QObject::tr("Import failed: %1").arg(QString::fromUtf8(error.what())));
    }
    co_return false;
}

QCoro::Task<void> exportWithDialog(QPointer<QWidget> parent, ExportScope scope)
{
    if (!parent || refuseWhileRunning(parent))
        co_return;
    const RunningFlag flag;
    auto* dialog = new ExportDialog(std::move(scope), parent);
    QPointer<ExportDialog> guard(dialog);
    // The answers are read before the dialog, deleted when closed, is gone.
    std::optional<std::tuple<QString, ExportSelection, QString>> request;
    // Connected before the dialog opens. It fills a local of this coroutine, which stays alive
    // while suspended below.
    QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, &request] {
        request.emplace(dialog->format(), dialog->selection(), dialog->destination());
    });
    const int answer = co_await openAndWait(dialog);
    if (answer != QDialog::Accepted || !request || !parent)
        co_return;
    const auto [format, selection, destination] = *request;
    try {
        // One step gives a busy bar, as the export reports no progress on the way. If it throws,
        // the bar is gone before the handler shows its message.
        const ProgressGuard progress(parent, QObject::tr("Exporting…"), 1);
        const ExportReport report
            = co_await interop_formats::exportTo(AppState::instance().store(), format, selection, destination);
        // The message to the user only counts the problems; the log has the text of each.
        for (const RecordProblem& problem : report.problems)
            logger().error(QStringLiteral("Not exported: %1").arg(problem.message));
        tell(parent, exportedText(report, destination));
    } catch (const std::exception& error) {
        logger().error(QStringLiteral("Export failed: %1").arg(QString::fromUtf8(error.what())));
        tell(parent, QObject::tr("Export failed: %1").arg(QString::fromUtf8(error.what())));
    }
}

} // namespace interop_actions
