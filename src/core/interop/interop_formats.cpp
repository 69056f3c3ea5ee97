/*
 * Lists the known file formats and picks the exporter or importer for each. A name or file
 * extension is looked up in the one table of all(). ImportRun keeps one importer per format for
 * the whole run and passes a file to the one its extension calls for.
 */
#include "core/interop/interop_formats.h"

#include "core/interop/icalendar_export.h"
#include "core/interop/markdown_export.h"
#include "core/interop/vcard_export.h"
#include "core/records/ks_record.h"

#include <QDirIterator>
#include <QFileInfo>

namespace interop_formats {

const QString VCard = QStringLiteral("vcard");
const QString ICalendar = QStringLiteral("icalendar");
const QString Markdown = QStringLiteral("markdown");

const QList<FileFormat>& all()
{
    // Built at the first call and kept until the program ends, so the pointers named() and
    // ofFile() give out stay valid.
    static const QList<FileFormat> formats {
        { VCard, QStringLiteral("vcf"), QStringLiteral("A vCard"), QStringLiteral("vCard (.vcf)"),
          { RecordKind::Person, RecordKind::Org } },
        { ICalendar, QStringLiteral("ics"), QStringLiteral("An iCalendar file"),
          QStringLiteral("iCalendar (.ics)"), { RecordKind::Meeting, RecordKind::Task } },
        { Markdown, QStringLiteral("md"), QStringLiteral("A Markdown export"),
          QStringLiteral("Markdown (a folder of .md files)"),
          { RecordKind::Note, RecordKind::Meeting, RecordKind::Project } },
    };
    return formats;
}

const FileFormat* named(const QString& name)
{
    for (const FileFormat& format : all()) {
        if (format.name == name)
            return &format;
    }
    return nullptr;
}

// Only what follows the last dot counts, in upper or lower case: "team.old.VCF" is a vCard.
const FileFormat* ofFile(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix();
    for (const FileFormat& format : all()) {
        if (suffix.compare(format.extension, Qt::CaseInsensitive) == 0)
            return &format;
    }
    return nullptr;
}

QStringList filesBelow(const QString& directory)
{
    QStringList found;
    QDirIterator walk(directory, QDir::Files, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString file = walk.next();
        if (ofFile(file))
            found.append(file);
    }
    // The walk gives files in no set order; sorting makes it repeatable, which matters when one
    // file's records are found by the next.
    found.sort();
    return found;
}

QCoro::Task<ExportReport> exportTo(std::shared_ptr<Store> store, QString format, ExportSelection selection,
                                   QString out)
{
    if (format == ICalendar)
        co_return co_await exportICalendar(std::move(store), std::move(selection), std::move(out));
    if (format == Markdown)
        co_return co_await exportMarkdown(std::move(store), std::move(selection), std::move(out));
    // Every other name ends up here, so callers must pass a known one.
    co_return co_await exportVCards(std::move(store), std::move(selection), std::move(out));
}

} // namespace interop_formats

ImportRun::ImportRun(std::shared_ptr<Store> store, bool dryRun)
    : _cards(store, dryRun)
    , _calendars(store, dryRun)
    , _notes(store, dryRun)
{
    // These copies share the run's request. The Markdown importer needs none: a file is one item
    // there, and importFile() checks before each file.
    _cards.setStop(_stop);
    _calendars.setStop(_stop);
}

QCoro::Task<QList<ImportItem>> ImportRun::importFile(QString path)
{
    if (_stop.requested())
        co_return QList<ImportItem> {};
    const interop_formats::FileFormat* format = interop_formats::ofFile(path);
    if (!format)
        co_return QList<ImportItem> { import_items::failed(
            QStringLiteral("not a vCard (.vcf), iCalendar (.ics) or Markdown (.md) file"), 0) };
    if (format->name == interop_formats::ICalendar)
        co_return co_await _calendars.importFile(path);
    if (format->name == interop_formats::Markdown)
        co_return co_await _notes.importFile(path);
    co_return co_await _cards.importFile(path);
}
