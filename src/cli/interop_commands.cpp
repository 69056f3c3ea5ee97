#include "cli/interop_commands.h"

#include "cli/json_lines.h"
#include "core/app/app_state.h"
#include "core/app/date_time.h"
#include "core/interop/vcard_export.h"
#include "core/interop/vcard_import.h"
#include "core/records/field_rules.h"
#include "core/util/printable_text.h"

#include <QDirIterator>
#include <QFileInfo>

#include <cstdio>
#include <limits>
#include <stdexcept>

namespace {

using Json = nlohmann::ordered_json;

const QString kVCard = QStringLiteral("vcard");

Json textOrNull(const QString& value)
{
    return value.isEmpty() ? Json(nullptr) : Json(value.toStdString());
}

void printError(const QString& message)
{
    std::fprintf(stderr, "orlyth-cli: %s\n", printable_text::printable(message).toUtf8().constData());
}

bool isVCardFile(const QString& path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("vcf"), Qt::CaseInsensitive) == 0;
}

QStringList exportKinds(const Invocation& invocation)
{
    const auto kind = invocation.value(QStringLiteral("kind"));
    if (!kind)
        return { RecordKind::Person, RecordKind::Org };
    if (*kind != RecordKind::Person && *kind != RecordKind::Org)
        throw UsageError(
            QStringLiteral("A vCard holds people and organizations: --kind is person or org, not \"%1\"")
                .arg(*kind)
                .toStdString());
    return { *kind };
}

std::optional<QDate> exportDay(const Invocation& invocation)
{
    const auto value = invocation.value(QStringLiteral("day"));
    if (!value)
        return std::nullopt;
    const auto day = date_time::parseDate(*value, date_time::kIsoDate);
    if (!day)
        throw UsageError(
            QStringLiteral("\"%1\" is not a day of the form YYYY-MM-DD").arg(*value).toStdString());
    if (const auto problem = field_rules::journalDayProblem(*day))
        throw UsageError(QStringLiteral("%1, not %2").arg(*problem, *value).toStdString());
    return day;
}

// The files an import reads: each file named, and every .vcf file below each directory named.
QStringList importFiles(const Invocation& invocation)
{
    QStringList files;
    for (const QString& path : invocation.positionals) {
        const QFileInfo info(path);
        if (info.isDir()) {
            QStringList found;
            QDirIterator walk(path, { QStringLiteral("*.vcf"), QStringLiteral("*.VCF") }, QDir::Files,
                              QDirIterator::Subdirectories);
            while (walk.hasNext())
                found.append(walk.next());
            found.sort();
            if (found.isEmpty())
                throw UsageError(QStringLiteral("%1 holds no vCard file (.vcf)").arg(path).toStdString());
            files += found;
        } else if (!info.exists()) {
            throw UsageError(QStringLiteral("%1 does not exist").arg(path).toStdString());
        } else if (!isVCardFile(path)) {
            throw UsageError(
                QStringLiteral("%1 is not a vCard file: import reads .vcf files, or directories of them")
                    .arg(path)
                    .toStdString());
        } else {
            files.append(path);
        }
    }
    return files;
}

QCoro::Task<void> exportRecords(Invocation invocation, JsonLines* output)
{
    VCardExportSelection selection;
    selection.kinds = exportKinds(invocation);
    selection.day = exportDay(invocation);
    selection.archived = invocation.flags.contains(QStringLiteral("archived"));
    const QString path = QFileInfo(invocation.positionals.first()).absoluteFilePath();
    const VCardExportReport report = co_await exportVCards(AppState::instance().store(), selection, path);
    for (const ExportedRecord& record : report.exported)
        output->write(Json { { "id", record.id.toStdString() }, { "file", path.toStdString() } });
    for (const RecordProblem& problem : report.problems)
        printError(problem.message);
    if (!report.problems.isEmpty())
        throw std::runtime_error(
            QStringLiteral("%1 of the selected records could not be read and are not in %2")
                .arg(report.problems.size())
                .arg(path)
                .toStdString());
}

QCoro::Task<void> importRecords(Invocation invocation, JsonLines* output)
{
    const QStringList files = importFiles(invocation);
    VCardImport import(AppState::instance().store(), invocation.flags.contains(QStringLiteral("dry-run")));
    int failed = 0;
    for (const QString& file : files) {
        const QList<ImportItem> items = co_await import.importFile(file);
        for (const ImportItem& item : items) {
            const bool itemFailed = item.action == ImportAction::Failed;
            failed += itemFailed ? 1 : 0;
            const QString reason = itemFailed ? QStringLiteral("%1: %2").arg(file, item.reason) : item.reason;
            Json line = Json::object();
            line["id"] = textOrNull(item.id);
            line["kind"] = textOrNull(item.kind);
            line["title"] = item.title.toStdString();
            line["action"] = importActionName(item.action).toStdString();
            line["reason"] = reason.toStdString();
            output->write(line);
        }
    }
    if (failed > 0)
        throw std::runtime_error((failed == 1 ? QStringLiteral("1 item could not be imported")
                                              : QStringLiteral("%1 items could not be imported").arg(failed))
                                     .toStdString());
}

} // namespace

const QList<CommandDefinition>& interopCommandDefinitions()
{
    static const QList<CommandDefinition> definitions {
        { "export",
          "OUT",
          "Write people and organizations to a file for other programs.",
          "Writes the active people and organizations (people first, each kind oldest first) to the file\n"
          "OUT and prints one line per record written: its id and the file. OUT is replaced only once every\n"
          "record is written. Formats: vcard, vCard 4.0 (RFC 6350) as address books read it, one card per\n"
          "record. A person's card holds the names, the company and the organizations the person is in,\n"
          "work title, email, work and mobile phone, website, birthday, photo, notes as plain text and the\n"
          "manager (RELATED); an organization's card is marked KIND:org.\n"
          "A record that cannot be read is named on standard error; the others are still written, and the\n"
          "exit status is then 1.",
          1,
          1,
          { { "format", "FORMAT", "the file format: vcard (the default)" },
            { "kind", "KIND", "only people (person) or only organizations (org)" },
            { "day", "YYYY-MM-DD", "only the records of that journal day" },
            { "archived", "", "the archived records as well" } } },
        { "import",
          "PATH...",
          "Read people and organizations from vCard files.",
          "Reads each vCard file PATH (.vcf; vCard 2.1, 3.0 or 4.0, as phones and address books write\n"
          "them), or every .vcf file below a directory PATH. Each card becomes a person, or an organization\n"
          "when it is marked KIND:org: names, company, work title, email, work and mobile phone, website,\n"
          "birthday, photo and notes. Whatever else the card holds (more emails and phones, addresses, its\n"
          "own fields) is kept in the notes as text. A person's ORG also makes the person a member of the\n"
          "organization of that name, which is created when there is none.\n"
          "Importing the same file again updates the records it made instead of adding new ones.\n"
          "Prints one line per item: id, kind, title, action (created, updated, skipped or failed) and\n"
          "reason. A card that cannot be read is reported with its file and line and does not stop the\n"
          "others; the exit status is then 1.",
          1,
          std::numeric_limits<int>::max(),
          { { "dry-run", "", "print what the import would do, writing nothing" } } },
    };
    return definitions;
}

bool isInteropCommand(const QString& name)
{
    return name == QStringLiteral("export") || name == QStringLiteral("import");
}

bool interopCommandWrites(const Invocation& invocation)
{
    return invocation.command == QStringLiteral("import")
        && !invocation.flags.contains(QStringLiteral("dry-run"));
}

void checkInteropArguments(const Invocation& invocation)
{
    if (invocation.command == QStringLiteral("export")) {
        const QString format = invocation.value(QStringLiteral("format")).value_or(kVCard);
        if (format != kVCard)
            throw UsageError(QStringLiteral("Unknown format \"%1\"; the format export writes is vcard")
                                 .arg(format)
                                 .toStdString());
        exportKinds(invocation);
        exportDay(invocation);
    } else if (invocation.command == QStringLiteral("import")) {
        importFiles(invocation);
    }
}

QCoro::Task<void> runInteropCommand(Invocation invocation, JsonLines* output)
{
    if (invocation.command == QStringLiteral("export"))
        co_await exportRecords(std::move(invocation), output);
    else if (invocation.command == QStringLiteral("import"))
        co_await importRecords(std::move(invocation), output);
    else
        throw UsageError(QStringLiteral("Unknown command \"%1\"").arg(invocation.command).toStdString());
}
