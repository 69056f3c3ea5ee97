/*
 * Checks the way from records to Markdown files and back. The first tests need no store: they hand
 * text to the converters and compare the result with a literal. The later ones store records,
 * export them to a temporary folder, and read or import the files found there. Storing, exporting
 * and importing give tasks, so waitForTask has to finish before an effect is checked. Notes are
 * JSON lists of inserts, in which the attributes of a "\n" format the whole line that it ends,
 * while those of a text insert format only that text.
 */
#include "core/interop/markdown_export.h"
#include "core/interop/markdown_import.h"
#include "core/interop/markdown_text.h"
#include "core/records/link_rules.h"
#include "core/records/meeting_record.h"
#include "core/records/note_record.h"
#include "core/util/atomic_file.h"
#include "support/store_fixtures.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// One row of the table below: the name is printed when the row fails, the other two are the notes
// going in and the exact Markdown expected. They are plain UTF-8 literals, decoded only when
// compared.
struct MarkdownCase
{
    const char* name;
    const char* document;
    const char* markdown;
};

// Goes one way only, from notes to Markdown, so it can also hold formats that Markdown has no mark
// for and that could not come back, such as underline, colour, size and alignment.
TEST(MarkdownText, EveryFormatOfTheEditorHasItsMarkdown)
{
    // Plain lines are parted by an empty line in Markdown, so an empty line of the note needs a
    // mark of its own: "first\n\nsecond" becomes first, a line of &nbsp;, then second. A note that
    // holds the text &nbsp; as a line gets a backslash before it to stay distinct. In a link's
    // target the space and the parentheses are percent-encoded, as a bare ")" could end the target
    // early. Each list indent is four spaces.
    const QList<MarkdownCase> cases {
        { "heading", R"([{"insert":"Plan"},{"insert":"\n","attributes":{"header":2}}])", "## Plan" },
        { "inline marks",
          R"([{"insert":"a "},{"insert":"bold ","attributes":{"bold":true}},{"insert":"it","attributes":{"italic":true}},)"
          R"({"insert":" "},{"insert":"gone","attributes":{"strike":true}},{"insert":" "},)"
          R"({"insert":"x*y","attributes":{"code":true}},{"insert":"\n"}])",
          "a **bold** *it* ~~gone~~ `x*y`" },
        { "bold and italic",
          R"([{"insert":"both","attributes":{"bold":true,"italic":true}},{"insert":"\n"}])", "***both***" },
        { "link",
          R"([{"insert":"the site","attributes":{"link":"https://example.com/a b(c)/d"}},{"insert":"\n"}])",
          "[the site](https://example.com/a%20b%28c%29/d)" },
        { "lists",
          R"([{"insert":"one"},{"insert":"\n","attributes":{"list":"bullet"}},)"
          R"({"insert":"two"},{"insert":"\n","attributes":{"list":"bullet","indent":1}},)"
          R"({"insert":"first"},{"insert":"\n","attributes":{"list":"ordered"}}])",
          "- one\n    - two\n1. first" },
        { "check list",
          R"([{"insert":"done"},{"insert":"\n","attributes":{"list":"checked"}},)"
          R"({"insert":"to do"},{"insert":"\n","attributes":{"list":"unchecked"}}])",
          "- [x] done\n- [ ] to do" },
        { "quote and code block",
          R"([{"insert":"said"},{"insert":"\n","attributes":{"blockquote":true}},)"
          R"({"insert":"int *x;"},{"insert":"\n","attributes":{"code-block":true}},)"
          R"({"insert":"x = 1;"},{"insert":"\n","attributes":{"code-block":true}}])",
          "> said\n\n```\nint *x;\nx = 1;\n```" },
        { "unsupported formatting is plain text",
          R"([{"insert":"under","attributes":{"underline":true,"color":"#FFFF0000"}},{"insert":" big","attributes":{"size":"large"}},)"
          R"({"insert":"\n","attributes":{"align":"center"}}])",
          "under big" },
        { "marks in the text are text", R"([{"insert":"1. not a list, *not* #bold [x] a_b\n- nor this\n"}])",
          "1\\. not a list, \\*not\\* \\#bold \\[x\\] a\\_b\n\n\\- nor this" },
        { "lines and an embed",
          R"([{"insert":"first\n\nsecond "},{"insert":{"image":"a.png"}},{"insert":"end\n"}])",
          "first\n\n&nbsp;\n\nsecond end" },
        { "empty lines are kept, a line of the empty line's mark is text",
          R"([{"insert":"a\n\n\n"},{"insert":"b"},{"insert":"\n","attributes":{"list":"bullet"}},{"insert":"\n&nbsp;\n"}])",
          "a\n\n&nbsp;\n\n&nbsp;\n\n- b\n\n&nbsp;\n\n\\&nbsp;" },
    };
    // EXPECT rather than ASSERT lets the remaining rows run after one has failed.
    for (const MarkdownCase& one : cases)
        EXPECT_EQ(markdown_text::fromNotes(QString::fromUtf8(one.document)), QString::fromUtf8(one.markdown))
            << one.name;
    // Notes that are not a JSON list are taken as plain text: the stars are escaped and each line
    // becomes a paragraph, as for text inside an insert.
    EXPECT_EQ(markdown_text::fromNotes(QStringLiteral("plain *text*\nnext")),
              QStringLiteral("plain \\*text\\*\n\nnext"));
}

// The results are compared as text, so the document has to be written just as toNotes writes it:
// neighbouring runs without attributes are joined, even over a line end, as in "#c\none", and bold
// stands before italic. A document that means the same but is split differently would fail here.
TEST(MarkdownText, EveryFormatOfTheEditorComesBackFromItsMarkdown)
{
    const QString document = QStringLiteral(
        R"([{"insert":"Plan"},{"insert":"\n","attributes":{"header":1}},)"
        R"({"insert":"a "},{"insert":"bold","attributes":{"bold":true}},{"insert":" "},)"
        R"({"insert":"both","attributes":{"bold":true,"italic":true}},{"insert":" "},)"
        R"({"insert":"it","attributes":{"italic":true}},{"insert":" "},{"insert":"gone","attributes":{"strike":true}},)"
        R"({"insert":" "},{"insert":"x*y","attributes":{"code":true}},{"insert":" "},)"
        R"({"insert":"site","attributes":{"link":"https://example.com/a b"}},{"insert":" 1. *not* [x] a_b #c\none"},)"
        R"({"insert":"\n","attributes":{"list":"bullet"}},)"
        R"({"insert":"two"},{"insert":"\n","attributes":{"list":"bullet","indent":1}},)"
        R"({"insert":"first"},{"insert":"\n","attributes":{"list":"ordered"}},)"
        R"({"insert":"done"},{"insert":"\n","attributes":{"list":"checked"}},)"
        R"({"insert":"to do"},{"insert":"\n","attributes":{"list":"unchecked"}},)"
        R"({"insert":"said"},{"insert":"\n","attributes":{"blockquote":true}},)"
        R"({"insert":"int *x;"},{"insert":"\n","attributes":{"code-block":true}},)"
        R"({"insert":"- not a list\n"}])");
    // Kept in a variable so that a failure prints the Markdown in between, which tells whether the
    // writing or the reading went wrong.
    const QString markdown = markdown_text::fromNotes(document);
    EXPECT_EQ(markdown_text::toNotes(markdown).toStdString(), document.toStdString())
        << markdown.toStdString();
}

// One empty line follows the heading and two stand between "first" and "second"; their number must
// survive. The last line is the text &nbsp; itself, which must come back as text and not as one
// more empty line.
TEST(MarkdownText, EmptyLinesOfANoteComeBackFromItsMarkdown)
{
    const QString document = QStringLiteral(
        R"([{"insert":"Plan"},{"insert":"\n","attributes":{"header":1}},{"insert":"\nfirst\n\n\nsecond"},)"
        R"({"insert":"\n","attributes":{"list":"bullet"}},{"insert":"\n&nbsp;\n"}])");
    const QString markdown = markdown_text::fromNotes(document);
    EXPECT_EQ(markdown_text::toNotes(markdown).toStdString(), document.toStdString()) << markdown.toStdString();
}

// Input that fromNotes would not write: CRLF line ends, underscores for emphasis, a star as
// bullet, an indent of two spaces and a capital X. Underscores inside snake_case are no marks, the
// closing ## of the heading stays in its text, and a ** without its partner makes the rest of the
// line bold. The empty lines around the list items add no lines to the note.
TEST(MarkdownText, OtherProgramsMarkdownKeepsAllItsText)
{
    EXPECT_EQ(markdown_text::toNotes(QStringLiteral("Some _emphasis_ and snake_case\r\n* star item\n\n"
                                                    "  - [X] done\n## Title ##\nunclosed **bold"))
                  .toStdString(),
              QStringLiteral(
                  R"([{"insert":"Some "},{"insert":"emphasis","attributes":{"italic":true}},)"
                  R"({"insert":" and snake_case\nstar item"},)"
                  R"({"insert":"\n","attributes":{"list":"bullet"}},{"insert":"done"},)"
                  R"({"insert":"\n","attributes":{"list":"checked","indent":1}},)"
                  R"({"insert":"Title ##"},{"insert":"\n","attributes":{"header":2}},)"
                  R"({"insert":"unclosed "},{"insert":"bold","attributes":{"bold":true}},{"insert":"\n"}])")
                  .toStdString());
}

// Slashes and colons turn into "-" and leading dots go, so "../../etc/passwd" first reads
// "..-..-etc-passwd" and ends as "-..-etc-passwd", one name with no folder in it. A title with
// nothing left, such as ".." or two spaces, falls back to "note". Tabs and line ends become
// spaces, and 120 characters are cut to 100.
TEST(MarkdownExport, TitlesBecomeSafeFileNames)
{
    const QList<std::pair<QString, QString>> cases {
        { QStringLiteral("Plan: Q2/Q3"), QStringLiteral("Plan- Q2-Q3") },
        { QStringLiteral("../../etc/passwd"), QStringLiteral("-..-etc-passwd") },
        { QStringLiteral(".hidden"), QStringLiteral("hidden") },
        { QStringLiteral(".."), QStringLiteral("note") },
        { QStringLiteral("  "), QStringLiteral("note") },
        { QStringLiteral("a\tb\nc"), QStringLiteral("a b c") },
        { QString(120, QLatin1Char('x')), QString(100, QLatin1Char('x')) },
    };
    for (const auto& [title, name] : cases)
        EXPECT_EQ(markdown_export::fileNameOf(title, RecordKind::Note), name) << title.toStdString();
}

// Adds a target folder to the store of the base fixture. GoogleTest builds a new fixture for each
// test, so no test sees the files of another.
class MarkdownExportTest : public StoreFixture
{
protected:
    // Removed with its contents when the fixture is destroyed.
    QTemporaryDir out;
};

// Covers in one export the choice by kind, the file names, the front matter and the body of a
// meeting.
TEST_F(MarkdownExportTest, AFilePerRecordInAFolderPerKindWithItsFrontMatter)
{
    // Ann is stored though people are not exported: the meeting links to her by id with an empty
    // third field, yet its file must show her as "Smith, Ann".
    const auto ann = makePerson(QStringLiteral("Ann"), QStringLiteral("Smith"));
    waitForTask(store->storeRecord(ann));
    auto meeting = makeRecord<Meeting>(QStringLiteral("Plan \"Q2\""), QDate(2024, 4, 2));
    meeting->setAgenda(QStringLiteral("Budget"));
    meeting->setNotes(QStringLiteral(
        R"([{"insert":"Went "},{"insert":"well","attributes":{"bold":true}},{"insert":"\n"}])"));
    link_rules::addTag(*meeting, { ann->id(), RecordKind::Person, QString() }, LinkTag::Attendee);
    waitForTask(store->storeRecord(meeting));
    const auto first = save<Note>(QStringLiteral("Idea"));
    const auto second = save<Note>(QStringLiteral("idea"));
    // Saved with false as the last argument, this note must stay out of the export, which is why
    // three files are expected and not four.
    save<Note>(QStringLiteral("Old"), QDate(2024, 5, 1), false);

    // The empty last list means that no records were picked by hand, so the kinds decide what goes
    // out.
    const ExportReport report = waitForTask(exportMarkdown(
        store, { { RecordKind::Note, RecordKind::Meeting }, std::nullopt, false, {} }, out.path()));
    // ASSERT ends the test here when the count is wrong, as the lines below index into the list.
    ASSERT_EQ(report.exported.size(), 3);
    EXPECT_EQ(report.exported[0].file, QDir(out.path()).filePath(QStringLiteral("notes/Idea.md")));
    EXPECT_EQ(report.exported[1].file, QDir(out.path()).filePath(QStringLiteral("notes/idea 2.md")))
        << "two titles that differ only in case are two files on every file system";
    EXPECT_EQ(report.exported[2].id, meeting->id());

    // The whole file is compared, so the order of the front matter keys and each empty line count
    // too. The two times are taken from the record after it was stored and written in UTC with
    // milliseconds, which keeps the result independent of the machine's time zone. Quotes in the
    // title are escaped with a backslash.
    const QString meetingFile = QString::fromUtf8(readWholeFile(report.exported[2].file));
    EXPECT_EQ(meetingFile,
              QStringLiteral("---\ntitle: \"Plan \\\"Q2\\\"\"\nkind: meeting\nday: 2024-04-02\n"
                             "created: %1\nupdated: %2\narchived: false\nlinks:\n"
                             "  - \"[[Smith, Ann]]\"\n---\n\n## Agenda\n\nBudget\n\n## Notes\n\n"
                             "Went **well**\n")
                  .arg(QDateTime::fromMSecsSinceEpoch(meeting->createDate(), QTimeZone::utc())
                           .toString(Qt::ISODateWithMs),
                       QDateTime::fromMSecsSinceEpoch(meeting->lastUpdateDate(), QTimeZone::utc())
                           .toString(Qt::ISODateWithMs)));
}

TEST_F(MarkdownExportTest, AttachmentsAreCopiedBesideTheFileAndLinked)
{
    const auto note = save<Note>(QStringLiteral("Idea"));
    save<Note>(QStringLiteral("Bare"));
    // The test puts the files straight into the store's folder for this note, named by kind and
    // record id. The folder has to be made first.
    const QDir attachments(QStringLiteral("%1/attachments/note/%2").arg(store->path(), note->id()));
    ASSERT_TRUE(attachments.mkpath(QStringLiteral(".")));
    // The length is passed because the bytes hold a zero, at which a QByteArray made from the
    // pointer alone would end. This shows that attachments are copied as bytes and not as text.
    const QList<std::pair<QString, QByteArray>> files {
        { QStringLiteral("my scan (1).png"), QByteArray("\x89PNG\r\n\x1a\n\0binary", 14) },
        { QStringLiteral("plan.txt"), QByteArray("plan") },
    };
    for (const auto& [name, bytes] : files)
        writeFileAtomically(attachments.filePath(name), bytes);

    const ExportReport report
        = waitForTask(exportMarkdown(store, { { RecordKind::Note }, std::nullopt, false, {} }, out.path()));
    ASSERT_EQ(report.exported.size(), 2);
    const QDir notes(QDir(out.path()).filePath(QStringLiteral("notes")));
    // The copies keep their own names, in a folder named after the Markdown file and not after the
    // record id.
    for (const auto& [name, bytes] : files)
        EXPECT_EQ(readWholeFile(notes.filePath(QStringLiteral("Idea attachments/") + name)), bytes) << name.toStdString();
    // Only the link's target is encoded: "my scan (1).png" stays readable as the label while the
    // target has %20, %28 and %29. This note has no text, so the attachments follow the front
    // matter directly.
    EXPECT_TRUE(QString::fromUtf8(readWholeFile(notes.filePath(QStringLiteral("Idea.md"))))
                    .endsWith(QStringLiteral("---\n\n## Attachments\n\n"
                                             "- [my scan (1).png](Idea%20attachments/my%20scan%20%281%29.png)\n"
                                             "- [plan.txt](Idea%20attachments/plan.txt)\n")));
    // A note without attachments gets neither an empty folder nor a heading.
    EXPECT_FALSE(notes.exists(QStringLiteral("Bare attachments")));
    EXPECT_FALSE(readWholeFile(notes.filePath(QStringLiteral("Bare.md"))).contains("Attachments"));
}

// A list of ids replaces the usual choice: its order is the order of the report, and being
// archived no longer keeps a record out.
TEST_F(MarkdownExportTest, ChosenRecordsAreExportedInTheirOrderArchivedOnesToo)
{
    auto active = makeRecord<Note>(QStringLiteral("Active"), QDate(2024, 4, 2));
    auto archived = makeRecord<Note>(QStringLiteral("Archived"), QDate(2024, 4, 3));
    archived->setActive(false);
    auto person = makePerson(QStringLiteral("Ann"), QStringLiteral("Other kind"));
    for (const KSRecordPtr& record : QList<KSRecordPtr> { active, archived, person })
        waitForTask(store->storeRecord(record));
    // Two of the four ids must drop out: one names no record, the other a person while only notes
    // are asked for. Neither counts as a problem, so the report lists none.
    const QStringList chosen { archived->id(), QStringLiteral("no such record"), person->id(), active->id() };

    const ExportReport report
        = waitForTask(exportMarkdown(store, { { RecordKind::Note }, std::nullopt, false, chosen }, out.path()));
    QStringList exported;
    for (const ExportedRecord& record : report.exported)
        exported.append(record.id);
    EXPECT_EQ(exported, (QStringList { archived->id(), active->id() }));
    EXPECT_TRUE(report.problems.isEmpty());
}

// Follows one note out and in again, then imports files written by hand, as other programs might
// leave them.
TEST_F(MarkdownExportTest, ExportedNotesComeBackAndOtherFilesBecomeNotes)
{
    auto note = makeRecord<Note>(QStringLiteral("Idea"), QDate(2024, 4, 2));
    // Colour has no Markdown mark, so the file holds just "red". That makes the loss visible when
    // the file is imported.
    const QString formatted
        = QStringLiteral(R"([{"insert":"red","attributes":{"color":"#FFFF0000"}},{"insert":"\n"}])");
    note->setNotes(formatted);
    waitForTask(store->storeRecord(note));
    const ExportReport report
        = waitForTask(exportMarkdown(store, { { RecordKind::Note }, std::nullopt, false, {} }, out.path()));
    ASSERT_EQ(report.exported.size(), 1);
    const QString exported = report.exported[0].file;

    // Uses a new importer for each file and waits for its task before that importer goes out of
    // scope. ASSERT cannot be used in a lambda that returns a value, so value(0) gives a default
    // item when the list is empty instead of reading past its end.
    const auto importFile = [&](const QString& path, bool dryRun = false) {
        MarkdownImport run(store, dryRun);
        const QList<ImportItem> items = waitForTask(run.importFile(path));
        EXPECT_EQ(items.size(), 1);
        return items.value(0);
    };
    // Reported as created although the note it was exported from is still in the store.
    const ImportItem copy = importFile(exported);
    EXPECT_EQ(copy.action, ImportAction::Created) << copy.reason.toStdString();
    const auto imported = std::dynamic_pointer_cast<Note>(waitForTask(store->getRecord(copy.id)));
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->title(), QStringLiteral("Idea"));
    // The day comes from the file's front matter; without it the note would get today's date, as
    // the cases below show.
    EXPECT_EQ(QDate(imported->createYear(), imported->createMonth(), imported->createDay()),
              QDate(2024, 4, 2));
    // With the colour gone nothing sets the word apart from its line end, so the two inserts
    // become one.
    EXPECT_EQ(imported->notes(), QStringLiteral(R"([{"insert":"red\n"}])"));
    // The same file again: the note it made, unchanged, its colour kept once it is given back.
    EXPECT_EQ(importFile(exported).action, ImportAction::Skipped);

    // A file to write and the title and day its note should get.
    struct FileCase
    {
        const char* name;
        const char* text;
        const char* title;
        QDate day;
    };
    // The rows go down the order in which a title is looked for: the front matter, then the first
    // heading, even after other text and at any level, then the file name without its ending. In
    // single quotes YAML writes a quote twice, so 'It''s done' reads It's done. Front matter that
    // is never closed is not read as such, so "broken.md" takes its title from the file name.
    const QList<FileCase> cases {
        { "front.md",
          "---\ntitle: 'It''s done'\ndate: 2023-07-09T10:00:00\ntags: [a]\n---\n# Heading\nText\n",
          "It's done", QDate(2023, 7, 9) },
        { "heading.md", "Intro\n\n## First heading\n", "First heading", QDate::currentDate() },
        { "plain name.md", "Just text\n", "plain name", QDate::currentDate() },
        { "broken.md", "---\ntitle: Never closed\n", "broken", QDate::currentDate() },
    };
    for (const FileCase& one : cases) {
        SCOPED_TRACE(one.name);
        const QString path = QDir(out.path()).filePath(QString::fromUtf8(one.name));
        writeFileAtomically(path, QByteArray(one.text));
        // Counted before the dry run, which must report what a real import would do and leave the
        // number of entry files as it was.
        const int files = entryFileCount();
        EXPECT_EQ(importFile(path, true).action, ImportAction::Created);
        EXPECT_EQ(entryFileCount(), files) << "a dry run writes nothing";
        // The real import comes second and still has to create the note, which shows that the dry
        // run left nothing behind to match.
        const ImportItem item = importFile(path);
        EXPECT_EQ(item.title, QString::fromUtf8(one.title));
        const auto record = waitForTask(store->getRecord(item.id));
        ASSERT_TRUE(record);
        EXPECT_EQ(QDate(record->createYear(), record->createMonth(), record->createDay()), one.day);
    }

    // The import makes notes only, so a file that says it is a meeting is skipped rather than
    // turned into a note of that title.
    const QString meetingFile = QDir(out.path()).filePath(QStringLiteral("meeting.md"));
    writeFileAtomically(meetingFile, "---\ntitle: \"Sync\"\nkind: meeting\n---\n");
    EXPECT_EQ(importFile(meetingFile).action, ImportAction::Skipped);
    // The length keeps the two zero bytes in the file. Even a file that cannot be read as text
    // gives one item, with the reason in it, so the caller can name it.
    const QString binary = QDir(out.path()).filePath(QStringLiteral("binary.md"));
    writeFileAtomically(binary, QByteArray("\x89PNG\0\0", 6));
    const ImportItem failed = importFile(binary);
    EXPECT_EQ(failed.action, ImportAction::Failed);
    EXPECT_EQ(failed.reason, QStringLiteral("the file is binary, not Markdown text"));
}

} // namespace
