/*
 * Reads one Markdown file as one note. The file is checked to be UTF-8 text and split into front
 * matter and body; title, kind and day come from the front matter, each with a fallback. The id
 * made for the note then finds a record already stored, whose form is updated, or a new form is
 * filled in. Read and store errors end up in the one returned item.
 */
#include "core/interop/markdown_import.h"

#include "core/interop/markdown_text.h"
#include "core/records/stored_form.h"
#include "core/util/atomic_file.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

struct MarkdownFile
{
    QHash<QString, QString> frontMatter;
    QString body;
};

// A YAML scalar as written in simple front matter: plain, double-quoted or single-quoted.
QString scalarOf(const QString& value)
{
    // In single quotes only a doubled quote is special: 'it''s' gives it's.
    const QString trimmed = value.trimmed();
    if (trimmed.size() >= 2 && trimmed.startsWith(QLatin1Char('\'')) && trimmed.endsWith(QLatin1Char('\'')))
        return trimmed.mid(1, trimmed.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    if (trimmed.size() < 2 || !trimmed.startsWith(QLatin1Char('"')) || !trimmed.endsWith(QLatin1Char('"')))
        return trimmed;
    QString out;
    for (qsizetype i = 1; i + 1 < trimmed.size(); ++i) {
        // A backslash right before the closing quote has nothing left to escape and is kept.
        // Elsewhere it is dropped and the next character decides: "a\"b" gives a"b.
        if (trimmed[i] != QLatin1Char('\\') || i + 2 >= trimmed.size()) {
            out += trimmed[i];
            continue;
        }
        const QChar next = trimmed[++i];
        out += next == QLatin1Char('n') ? QChar(QLatin1Char('\n'))
            : next == QLatin1Char('t')  ? QChar(QLatin1Char('\t'))
                                        : next;
    }
    return out;
}

// Front matter counts only between a first line of three dashes and a second such line; otherwise
// the whole text is body. With one entry between them, `end` stops at 2 and the body starts at
// index 3. Keys are stored in lower case, and a repeated key keeps its last value.
MarkdownFile splitFrontMatter(const QString& text)
{
    MarkdownFile file;
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.isEmpty() || lines.first().trimmed() != QLatin1String("---")) {
        file.body = text;
        return file;
    }
    // Indented lines, such as the items of a list, do not match and are passed over. The key ends
    // at the first colon, so "title: a: b" gives "a: b".
    static const QRegularExpression entry(QStringLiteral("^([A-Za-z_][A-Za-z0-9_-]*):(.*)$"));
    qsizetype end = 1;
    for (; end < lines.size() && lines[end].trimmed() != QLatin1String("---"); ++end) {
        if (const auto match = entry.match(lines[end]); match.hasMatch())
            file.frontMatter.insert(match.captured(1).toLower(), scalarOf(match.captured(2)));
    }
    if (end == lines.size()) {
        // No closing line: no front matter after all.
        file.frontMatter.clear();
        file.body = text;
        return file;
    }
    file.body = lines.mid(end + 1).join(QLatin1Char('\n'));
    return file;
}

// The # signs need white space after them, so a line starting with "#tag" is no heading.
QString firstHeading(const QString& body)
{
    static const QRegularExpression heading(QStringLiteral("^#{1,6}\\s+(.+)$"),
                                            QRegularExpression::MultilineOption);
    const auto match = heading.match(body);
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

} // namespace

MarkdownImport::MarkdownImport(std::shared_ptr<Store> store, bool dryRun)
    : _store(std::move(store))
    , _dryRun(dryRun)
{ }

QCoro::Task<QList<ImportItem>> MarkdownImport::importFile(QString path)
{
    const QFileInfo info(path);
    const QString filePath = info.absoluteFilePath();
    QByteArray bytes;
    try {
        bytes = readWholeFile(filePath);
    } catch (const std::exception& error) {
        co_return QList<ImportItem> { import_items::failed(QString::fromUtf8(error.what()), 0) };
    }
    // A zero byte is valid UTF-8, so the decoder below would let it through.
    if (bytes.contains('\0'))
        co_return QList<ImportItem> { import_items::failed(
            QStringLiteral("the file is binary, not Markdown text"), 0) };
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    if (decoder.hasError())
        co_return QList<ImportItem> { import_items::failed(QStringLiteral("the file is not UTF-8 text"), 0) };

    MarkdownFile file = splitFrontMatter(text);
    QString title = file.frontMatter.value(QStringLiteral("title"));
    if (title.isEmpty())
        title = firstHeading(file.body);
    if (title.isEmpty())
        title = info.completeBaseName();
    // A file without a kind entry is taken as a note.
    const QString kind = file.frontMatter.value(QStringLiteral("kind"), RecordKind::Note);
    if (kind != RecordKind::Note)
        co_return QList<ImportItem> {
            { QString(), kind, title, ImportAction::Skipped,
              QStringLiteral("a %1, not a note: import reads notes from Markdown").arg(kind), 0 }
        };

    QString dayText = file.frontMatter.value(QStringLiteral("day"));
    // A date may carry a time, so only its first ten characters count: "2024-05-01T09:30" gives
    // "2024-05-01".
    if (dayText.isEmpty())
        dayText = file.frontMatter.value(QStringLiteral("date")).left(10);
    QDate day = QDate::fromString(dayText, Qt::ISODate);
    if (!day.isValid())
        day = info.lastModified().date();

    // There is no UID here, so path and title name the record; the absolute path keeps the id the
    // same from any working directory.
    const QString id = import_items::recordIdFor(QString(), filePath, title);
    // Starts as Failed, so an exception below only has to add the reason.
    ImportItem item { id, RecordKind::Note, title, ImportAction::Failed, QString(), 0 };
    try {
        const KSRecordPtr existing = co_await import_items::existingOfKind(_store, id, RecordKind::Note);
        // Starting from the stored form keeps the fields the file says nothing about.
        OrderedJson form = existing ? existing->storedMap() : import_items::newStoredForm(RecordKind::Note);
        form["_id"] = id.toStdString();
        form["_title"] = stored_form::text(title);
        form["_createYear"] = day.year();
        form["_createMonth"] = day.month();
        form["_createDay"] = day.day();
        // An export puts line breaks around the body, which must go before it is compared with the
        // stored notes.
        const QString body = file.body.trimmed();
        const QString storedNotes
            = existing ? QString::fromStdString(form["notes"].get<std::string>()) : QString();
        // Formatting Markdown cannot hold stays when the text is what an export wrote.
        const bool sameText = existing && markdown_text::fromNotes(storedNotes) == body;
        form["notes"] = stored_form::text(sameText ? storedNotes : markdown_text::toNotes(body));
        item.action = co_await import_items::saveImported(_store, existing, form, RecordKind::Note, _dryRun);
        if (item.action == ImportAction::Skipped)
            item.reason = QStringLiteral("unchanged");
    } catch (const std::exception& error) {
        item.reason = QString::fromUtf8(error.what());
    }
    co_return QList<ImportItem> { item };
}
