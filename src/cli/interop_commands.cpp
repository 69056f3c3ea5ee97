/*
 * Moves records to and from vCard, iCalendar and Markdown files for the export and import
 * commands. Arguments are turned into a format, kinds, a day or a list of files by small helpers
 * that throw UsageError; checkInteropArguments calls them only for those errors, and the commands
 * call them again for the values. The conversion itself is done by interop_formats::exportTo and
 * ImportRun. Both commands print a JSON line per result, carry on past single failures, and throw
 * at the end if there were some, so the results are already written when the command fails.
 */
#include "cli/interop_commands.h"

#include "cli/json_lines.h"
#include "core/app/app_state.h"
#include "core/app/date_time.h"
#include "core/interop/interop_formats.h"
#include "core/records/field_rules.h"
#include "core/util/printable_text.h"

#include <QFileInfo>

#include <cstdio>
#include <limits>
#include <stdexcept>

namespace {

using Json = nlohmann::ordered_json;

using interop_formats::FileFormat;
using interop_formats::ofFile;

const QString& kVCard = interop_formats::VCard;
const QString& kICalendar = interop_formats::ICalendar;

// Falls back to vCard when --format is absent. The reference points at the entry
// interop_formats::named found, so nothing is copied here.
const FileFormat& exportFormat(const Invocation& invocation)
{
    const QString name = invocation.value(QStringLiteral("format")).value_or(kVCard);
    const FileFormat* format = interop_formats::named(name);
    if (!format)
        throw UsageError(
            QStringLiteral(
                "Unknown format \"%1\"; the formats export writes are vcard, icalendar and markdown")
                .arg(name)
                .toStdString());
    return *format;
}

// Gives JSON null for empty text, so that a reader of the output can tell a missing id or kind
// from a real one.
Json textOrNull(const QString& value)
{
    return value.isEmpty() ? Json(nullptr) : Json(value.toStdString());
}

// Goes to standard error, because standard output carries only JSON lines. The message passes
// through printable first, since it can contain text taken from records.
void printError(const QString& message)
{
    std::fprintf(stderr, "orlyth-cli: %s\n", printable_text::printable(message).toUtf8().constData());
}

// Words for the error message of exportKinds only. Whatever is neither vCard nor iCalendar gets
// the Markdown wording, so a new format needs its own test here.
QString kindsHeld(const FileFormat& format)
{
    if (format.name == kVCard)
        return QStringLiteral("people and organizations");
    if (format.name == kICalendar)
        return QStringLiteral("meetings and tasks");
    return QStringLiteral("notes, meetings and projects");
}

// The format is settled first, because it decides which kinds are allowed. For example, --kind
// task without --format is checked against vCard, whose kinds are person or org, and is refused;
// with --format icalendar it is accepted. Without --kind all kinds of the format are taken.
QStringList exportKinds(const Invocation& invocation)
{
    const FileFormat& format = exportFormat(invocation);
    const auto kind = invocation.value(QStringLiteral("kind"));
    if (!kind)
        return format.kinds;
    if (!format.kinds.contains(*kind))
        throw UsageError(
            QStringLiteral("%1 holds %2: --kind is %3, not \"%4\"")
                .arg(format.description, kindsHeld(format), format.kinds.join(QStringLiteral(" or ")), *kind)
                .toStdString());
    return { *kind };
}

// An empty result means no restriction to a day, not today.
std::optional<QDate> exportDay(const Invocation& invocation)
{
    const auto value = invocation.value(QStringLiteral("day"));
    if (!value)
        return std::nullopt;
    return journalDayArgument(*value);
}

// The files an import reads: each file named, and every .vcf file below each directory named.
QStringList importFiles(const Invocation& invocation)
{
    // Files keep the order of the arguments, with a directory's files in the place of the
    // directory. Nothing removes duplicates: a file named on its own and also found below a named
    // directory is in the list twice.
    QStringList files;
    for (const QString& path : invocation.positionals) {
        const QFileInfo info(path);
        if (info.isDir()) {
            // A directory without a readable file is refused, as otherwise the import would
            // succeed having done nothing.
            const QStringList found = interop_formats::filesBelow(path);
            if (found.isEmpty())
                throw UsageError(
                    QStringLiteral("%1 holds no vCard (.vcf), iCalendar (.ics) or Markdown (.md) file")
                        .arg(path)
                        .toStdString());
            files += found;
        } else if (!info.exists()) {
            // Tested before the extension, so a mistyped path is reported as missing and not as a
            // wrong file type.
            throw UsageError(QStringLiteral("%1 does not exist").arg(path).toStdString());
        } else if (!ofFile(path)) {
            throw UsageError(
                QStringLiteral(
                    "%1 is no vCard, iCalendar or Markdown file: import reads .vcf, .ics and .md files, "
                    "or directories of them")
                    .arg(path)
                    .toStdString());
        } else {
            files.append(path);
        }
    }
    return files;
}

// Writes the selected records to OUT through exportTo, then reports in a fixed order: a JSON line
// for each exported record, the problems on standard error, and last the exception that makes the
// command fail.
QCoro::Task<void> exportRecords(Invocation invocation, JsonLines* output)
{
    ExportSelection selection;
    selection.kinds = exportKinds(invocation);
    selection.day = exportDay(invocation);
    selection.archived = invocation.flags.contains(QStringLiteral("archived"));
    // Made absolute so that the path handed to exportTo and named in the error does not depend on
    // the working directory.
    const QString path = QFileInfo(invocation.positionals.first()).absoluteFilePath();
    const QString format = exportFormat(invocation).name;
    const ExportReport report = co_await interop_formats::exportTo(AppState::instance().store(), format, selection, path);
    for (const ExportedRecord& record : report.exported)
        output->write(Json { { "id", record.id.toStdString() }, { "file", record.file.toStdString() } });
    for (const RecordProblem& problem : report.problems)
        printError(problem.message);
    // With three records exported and one unreadable, three lines and one message are already out
    // when this throws "1 of the selected records could not be read...".
    if (!report.problems.isEmpty())
        throw std::runtime_error(
            QStringLiteral("%1 of the selected records could not be read and are not in %2")
                .arg(report.problems.size())
                .arg(path)
                .toStdString());
}

// Imports the files one after another through a single ImportRun and prints a line per item as
// soon as its file is done. A failed item is counted and does not end the loop.
QCoro::Task<void> importRecords(Invocation invocation, JsonLines* output)
{
    // Resolves the whole list before the run starts, so one bad path among many is refused before
    // a single file is imported.
    const QStringList files = importFiles(invocation);
    const bool dryRun = invocation.flags.contains(QStringLiteral("dry-run"));
    // The same run serves all files, and the dry-run choice is fixed for all of them here.
    ImportRun run(AppState::instance().store(), dryRun);
    int failed = 0;
    for (const QString& file : files) {
        const QList<ImportItem> items = co_await run.importFile(file);
        for (const ImportItem& item : items) {
            const bool itemFailed = item.action == ImportAction::Failed;
            failed += itemFailed ? 1 : 0;
            // Only a failure's reason gets the file in front, as in "a.vcf: reason"; for other
            // actions the reason is passed on unchanged.
            const QString reason = itemFailed ? QStringLiteral("%1: %2").arg(file, item.reason) : item.reason;
            // ordered_json keeps the order of insertion, so the members come out in the order the
            // command's help promises. The title is always text, even when empty, while id and
            // kind may be null.
            Json line = Json::object();
            line["id"] = textOrNull(item.id);
            line["kind"] = textOrNull(item.kind);
            line["title"] = item.title.toStdString();
            line["action"] = importActionName(item.action).toStdString();
            line["reason"] = reason.toStdString();
            output->write(line);
        }
    }
    // Thrown only after the last file, with the count over all files. The lines printed before
    // stay valid, including those of items that were imported.
    if (failed > 0)
        throw std::runtime_error((failed == 1 ? QStringLiteral("1 item could not be imported")
                                              : QStringLiteral("%1 items could not be imported").arg(failed))
                                     .toStdString());
}

} // namespace

// The options named here are read elsewhere in this code by the same literal names, such as
// "format", "day" or "dry-run"; renaming one means changing both places.
const QList<CommandDefinition>& interopCommandDefinitions()
{
    static const QList<CommandDefinition> definitions {
        { "export",
          "OUT",
          "Write records for other programs: people as vCard, meetings and tasks as iCalendar, notes as "
          "Markdown.",
          "Writes the active records of the format's kinds (each kind oldest first) to the file OUT and\n"
          "prints one line per record written: its id and the file. OUT is replaced only once every record\n"
          "is written. Formats:\n"
          "  vcard      vCard 4.0 (RFC 6350) as address books read it, one card per person or organization:\n"
          "             the names, the company and the organizations the person is in, work title, email,\n"
          "             work and mobile phone, website, birthday, photo, notes as plain text and the "
          "manager\n"
          "             (RELATED); an organization's card is marked KIND:org. People first.\n"
          "  icalendar  iCalendar (RFC 5545) as calendars read it: a meeting is an all-day event on its\n"
          "             journal day with its agenda and notes as the description, its attendees (with their\n"
          "             email when they have one) and its action items as to-dos related to it; a task is a\n"
          "             to-do with due date, priority, status, completion and description, related to its\n"
          "             project or meeting. Meetings first.\n"
          "  markdown   OUT is a directory: one Markdown file per note, meeting and project in a folder per\n"
          "             kind (notes, meetings, projects), named after its title, with a YAML front matter\n"
          "             (title, kind, day, created, updated, archived, links as [[Title]]) and the notes as\n"
          "             Markdown: headings, bold, italic, strike, code, lists, check lists, quotes, links.\n"
          "A record that cannot be read is named on standard error; the others are still written, and the\n"
          "exit status is then 1.",
          1,
          1,
          { { "format", "FORMAT", "the file format: vcard (the default), icalendar or markdown" },
            { "kind", "KIND",
              "only one kind of the format: person or org; meeting or task; note, meeting or project" },
            { "day", "YYYY-MM-DD", "only the records of that journal day" },
            { "archived", "", "the archived records as well" } } },
        { "import",
          "PATH...",
          "Read people from vCard files, meetings and tasks from iCalendar files, notes from Markdown.",
          "Reads each file PATH, by its extension, or every such file below a directory PATH:\n"
          "  .vcf  vCard 2.1, 3.0 or 4.0, as phones and address books write them. Each card becomes a\n"
          "        person, or an organization when it is marked KIND:org: names, company, work title,\n"
          "        email, work and mobile phone, website, birthday, photo and notes. Whatever else the card\n"
          "        holds is kept in the notes as text. A person's ORG also makes the person a member of the\n"
          "        organization of that name, which is created when there is none.\n"
          "  .ics  iCalendar, as calendar programs write it. Each event becomes a meeting on the local day\n"
          "        it starts, its description the notes; a repeating event is imported once, at its first\n"
          "        occurrence, with its rule in the notes. Its attendees become the people of that email or\n"
          "        name; a person is created when none matches. Each to-do becomes a task with due date,\n"
          "        priority, completion and description.\n"
          "  .md   Markdown: each file becomes a note on the day of its front matter (day or date), else\n"
          "        the day the file was last changed, titled by the front matter, the first heading or the\n"
          "        file name, its text in the notes' format. Files exported for meetings and projects are\n"
          "        skipped.\n"
          "Importing the same file again updates the records it made instead of adding new ones.\n"
          "Prints one line per item: id, kind, title, action (created, updated, skipped or failed) and\n"
          "reason. An item that cannot be read is reported with its file and line and does not stop the\n"
          "others; the exit status is then 1.",
          1,
          std::numeric_limits<int>::max(),
          { { "dry-run", "", "print what the import would do, writing nothing" } } },
    };
    return definitions;
}

// These names must agree with the definitions above and with the branches of checkInteropArguments
// and runInteropCommand.
bool isInteropCommand(const QString& name)
{
    return name == QStringLiteral("export") || name == QStringLiteral("import");
}

// Export counts as not writing, although it creates files: only changes to the record set matter
// here.
bool interopCommandWrites(const Invocation& invocation)
{
    return invocation.command == QStringLiteral("import")
        && !invocation.flags.contains(QStringLiteral("dry-run"));
}

// The helpers' results are thrown away; only their exceptions count. For an import this looks at
// the file system, and importRecords does so again, so the list it works on may differ from the
// one checked here.
void checkInteropArguments(const Invocation& invocation)
{
    if (invocation.command == QStringLiteral("export")) {
        exportKinds(invocation);
        exportDay(invocation);
    } else if (invocation.command == QStringLiteral("import")) {
        importFiles(invocation);
    }
}

// The invocation is moved only inside the branch taken, so the last branch can still read its
// command for the message.
QCoro::Task<void> runInteropCommand(Invocation invocation, JsonLines* output)
{
    if (invocation.command == QStringLiteral("export"))
        co_await exportRecords(std::move(invocation), output);
    else if (invocation.command == QStringLiteral("import"))
        co_await importRecords(std::move(invocation), output);
    else
        throw UsageError(QStringLiteral("Unknown command \"%1\"").arg(invocation.command).toStdString());
}
