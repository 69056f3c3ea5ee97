/*
 * Turns selected records into Markdown files, one folder per kind. exportMarkdown() reads the
 * records in batches and, for each, looks up its link titles, picks a free file name, copies its
 * attachments and then writes front matter and body together. The order matters: the attachment
 * folder takes its name from the file, and the body holds the links to the copies. A failure
 * throws and ends the export, leaving the files written before it.
 */
#include "core/interop/markdown_export.h"

#include "core/interop/markdown_text.h"
#include "core/records/meeting_record.h"
#include "core/records/note_record.h"
#include "core/records/project_record.h"
#include "core/util/atomic_file.h"
#include "core/util/path_names.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QUrl>
#include <QSet>
#include <QTimeZone>

#include <algorithm>

namespace {

// Records read per round of the database worker: memory stays bounded, round trips are not per record.
constexpr qsizetype kBatchSize = 256;

// File names that differ from each other ignoring case: a title taken before gets " 2", " 3"…
// Counts on from the copy last given, so a thousand notes of one title do not try every number.
class UniqueNames final
{
public:
    // With "Plan" taken, the count goes from 0 to 2 and gives "Plan 2", the next time "Plan 3";
    // the loop passes over a number that some title already uses. Both members are keyed in lower
    // case, so "plan" after "Plan" becomes "plan 2".
    QString take(const QString& base)
    {
        QString name = base;
        if (_taken.contains(name.toLower())) {
            int& copy = _lastCopy[base.toLower()];
            do {
                copy = std::max(copy + 1, 2);
                name = base + QLatin1Char(' ') + QString::number(copy);
            } while (_taken.contains(name.toLower()));
        }
        _taken.insert(name.toLower());
        return name;
    }

private:
    QSet<QString> _taken;
    QHash<QString, int> _lastCopy;
};

QString folderOf(const QString& kind)
{
    return kind + QLatin1Char('s');
}

// A YAML double-quoted scalar.
QString quoted(const QString& text)
{
    // A line break in a title would end its entry early, so it is written as an escape. A quote or
    // backslash gets a backslash in front: a"b becomes "a\"b".
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\') + c;
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c.unicode() < 0x20)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out + QLatin1Char('"');
}

// UTC keeps the text independent of the machine's time zone: 0 gives 1970-01-01T00:00:00.000Z.
QString utcText(qint64 millis)
{
    return QDateTime::fromMSecsSinceEpoch(millis, QTimeZone::utc()).toString(Qt::ISODateWithMs);
}

// The title in the index wins over the copy kept in the link, which serves only for a record the
// index lacks. Empty titles and repeats are left out, so links to two records of one title give
// one entry.
QCoro::Task<QStringList> linkTitlesOf(std::shared_ptr<Store> store, KSRecordPtr record)
{
    QStringList titles;
    for (const KSRecordLinkPtr& link : record->links()) {
        QString title = link->_recordTitle;
        const auto row = co_await store->getIndexRecord(link->_recordId);
        if (row)
            title = row->title();
        if (!title.isEmpty() && !titles.contains(title))
            titles.append(title);
    }
    co_return titles;
}

QString frontMatter(const KSRecord& record, const QStringList& linkTitles)
{
    QStringList lines {
        QStringLiteral("---"),
        QStringLiteral("title: ") + quoted(record.title()),
        QStringLiteral("kind: ") + record.type(),
        QStringLiteral("day: ")
            + QDate(record.createYear(), record.createMonth(), record.createDay()).toString(Qt::ISODate),
        QStringLiteral("created: ") + utcText(record.createDate()),
        QStringLiteral("updated: ") + utcText(record.lastUpdateDate()),
        QStringLiteral("archived: ") + (record.active() ? QStringLiteral("false") : QStringLiteral("true"))
    };
    // An explicit empty list, since a bare "links:" would mean null in YAML.
    if (linkTitles.isEmpty()) {
        lines.append(QStringLiteral("links: []"));
    } else {
        // Each link is quoted, because a plain value starting with a bracket would be read as a
        // YAML list.
        lines.append(QStringLiteral("links:"));
        for (const QString& title : linkTitles)
            lines.append(QStringLiteral("  - ") + quoted(QStringLiteral("[[%1]]").arg(title)));
    }
    lines.append(QStringLiteral("---"));
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Copies in chunks, so a large attachment is never held whole; the copy replaces `to` atomically.
void copyFileAtomically(const QString& from, const QString& to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        throw FileWriteError(QStringLiteral("Cannot read %1: %2").arg(from, in.errorString()).toStdString());
    QSaveFile out(to);
    export_selection::openOrThrow(out);
    // At most 1 MiB is held at a time. An empty read with an error set is a failure, not the end
    // of the file; throwing before the commit leaves an older `to` as it was.
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            throw FileWriteError(QStringLiteral("Cannot read %1: %2").arg(from, in.errorString()).toStdString());
        export_selection::writeOrThrow(out, chunk);
    }
    export_selection::commitOrThrow(out);
}

// Copies the record's attachments into the folder "<name> attachments" beside its Markdown file and
// gives the Markdown list that links them; empty when the record has none.
QString copyAttachments(const QString& recordSetPath, const KSRecord& record, const QString& folder,
                        const QString& name)
{
    // Both become folder names in the path below, so a record whose type or id is not a plain name
    // is exported without attachments.
    if (!path_names::isPlainName(record.type()) || !path_names::isPlainName(record.id()))
        return {};
    const QDir source(QStringLiteral("%1/attachments/%2/%3").arg(recordSetPath, record.type(), record.id()));
    const QStringList files = source.entryList(QDir::Files, QDir::Name);
    // Returning before mkpath() keeps a record without attachments from getting an empty folder.
    if (files.isEmpty())
        return {};
    const QString targetName = name + QStringLiteral(" attachments");
    const QDir target(QDir(folder).filePath(targetName));
    if (!QDir().mkpath(target.path()))
        throw FileWriteError(QStringLiteral("Cannot make the folder %1").arg(target.path()).toStdString());
    QStringList links;
    for (const QString& file : files) {
        copyFileAtomically(source.filePath(file), target.filePath(file));
        // Percent-encoded so that spaces and parentheses cannot break the link, with the slash
        // kept: "Plan attachments/a b.pdf" gives "Plan%20attachments/a%20b.pdf".
        const QString link = QString::fromUtf8(QUrl::toPercentEncoding(targetName + QLatin1Char('/') + file, "/"));
        links.append(QStringLiteral("- [%1](%2)").arg(markdown_text::fromPlainText(file), link));
    }
    return QStringLiteral("## Attachments\n\n") + links.join(QLatin1Char('\n'));
}

// Collects the parts in reading order. A kind other than meeting, project or note gives only its
// attachments.
QString bodyOf(const KSRecord& record, const QString& attachments)
{
    QStringList parts;
    QString notes;
    if (const auto* meeting = dynamic_cast<const Meeting*>(&record)) {
        // The "Notes" heading is there to set the notes apart from an agenda, so a meeting without
        // an agenda gets neither heading.
        if (!meeting->agenda().isEmpty())
            parts << QStringLiteral("## Agenda") << markdown_text::fromPlainText(meeting->agenda())
                  << QStringLiteral("## Notes");
        notes = meeting->notes();
    } else if (const auto* project = dynamic_cast<const Project*>(&record)) {
        if (!project->description().isEmpty())
            parts << markdown_text::fromPlainText(project->description());
        notes = project->notes();
    } else if (const auto* note = dynamic_cast<const Note*>(&record)) {
        notes = note->notes();
    }
    parts << markdown_text::fromNotes(notes) << attachments;
    // Empty parts are dropped first, or joining would leave extra blank lines. The line break in
    // front makes the blank line after the front matter.
    parts.removeAll(QString());
    return parts.isEmpty() ? QString()
                           : QLatin1Char('\n') + parts.join(QStringLiteral("\n\n")) + QLatin1Char('\n');
}

} // namespace

namespace markdown_export {

// Refused characters become dashes, so "A/B: plan?" gives "A-B- plan-". Leading dots go, as they
// would hide the file on Unix. Trailing dots are removed after the cut to 100 characters, because
// the cut itself can leave one at the end.
QString fileNameOf(const QString& title, const QString& kind)
{
    static const QString refused = QStringLiteral("/\\:*?\"<>|");
    QString name;
    for (const QChar c : title.simplified()) {
        if (refused.contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7f)
            name += QLatin1Char('-');
        else
            name += c;
    }
    while (name.startsWith(QLatin1Char('.')) || name.startsWith(QLatin1Char(' ')))
        name.remove(0, 1);
    name = name.left(100).trimmed();
    while (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return path_names::isPlainName(name) ? name : kind;
}

} // namespace markdown_export

QCoro::Task<ExportReport> exportMarkdown(std::shared_ptr<Store> store, ExportSelection selection,
                                         QString directory)
{
    ExportReport report;
    for (const QString& kind : selection.kinds) {
        const QString folder = QDir(directory).filePath(folderOf(kind));
        if (!QDir().mkpath(folder))
            throw FileWriteError(QStringLiteral("Cannot make the folder %1").arg(folder).toStdString());
        // One set per kind, as each kind has its own folder: a note and a meeting can both be
        // "Plan".
        UniqueNames names;
        const QStringList ids = co_await export_selection::selectedIds(store, kind, selection);
        for (qsizetype start = 0; start < ids.size(); start += kBatchSize) {
            const QList<KSRecordPtr> records = co_await export_selection::selectedRecords(
                store, ids.mid(start, kBatchSize), kind, selection, &report);
            for (const KSRecordPtr& record : records) {
                const QStringList linkTitles = co_await linkTitlesOf(store, record);
                const QString name = names.take(markdown_export::fileNameOf(record->title(), kind));
                const QString path = QDir(folder).filePath(name + QStringLiteral(".md"));
                const QString attachments = copyAttachments(store->path(), *record, folder, name);
                writeFileAtomically(path,
                                    (frontMatter(*record, linkTitles) + bodyOf(*record, attachments)).toUtf8());
                report.exported.append({ record->id(), kind, path });
            }
        }
    }
    co_return report;
}
