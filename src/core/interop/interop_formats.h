#pragma once

#include "core/interop/export_selection.h"
#include "core/interop/icalendar_import.h"
#include "core/interop/import_items.h"
#include "core/interop/markdown_import.h"
#include "core/interop/vcard_import.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

// The file formats records go in and out as, shared by the command line and the app.
namespace interop_formats {

extern const QString VCard;
extern const QString ICalendar;
extern const QString Markdown;

// A format's name, the file extension that marks its files, and the kinds its files hold.
struct FileFormat
{
    QString name;
    QString extension;
    QString description; // "A vCard"
    QString label; // "vCard (people, organizations)", as a chooser lists it
    QStringList kinds;
};

const QList<FileFormat>& all();
const FileFormat* named(const QString& name);
// The format of a file by its extension, or null.
const FileFormat* ofFile(const QString& path);
// The files of a known format below the directory, sorted.
QStringList filesBelow(const QString& directory);

// Writes the selection in the format to `out` (a file, or a directory for Markdown).
QCoro::Task<ExportReport> exportTo(std::shared_ptr<Store> store, QString format, ExportSelection selection,
                                   QString out);

} // namespace interop_formats

// One import of several files of any known format: records one file makes are found by the next.
// With dryRun nothing is written. UI thread; asynchronous.
class ImportRun final
{
public:
    ImportRun(std::shared_ptr<Store> store, bool dryRun);

    // The items of the file; a file of no known format is one failed item. Once stopped, the items
    // read until then, and none for the files after.
    QCoro::Task<QList<ImportItem>> importFile(QString path);

    // Stops the run before its next item, whatever file it is in.
    void stop() { _stop.request(); }
    bool stopped() const { return _stop.requested(); }

private:
    ImportStop _stop;
    VCardImport _cards;
    ICalendarImport _calendars;
    MarkdownImport _notes;
};
