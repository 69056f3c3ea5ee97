/*
 * Measures exports and imports of contacts, notes and calendar events through the store, and
 * beside them floors that do little more than move the same data. One InteropSet at a time holds a
 * temporary record set open in the application-wide store; successive benchmarks that ask for the
 * same kind and count share it, and any other request closes it. Setup such as a first export or
 * the listing of files stays outside the timed loops. Where a loop counts its results, a wrong
 * count marks the run as an error.
 */
#include "core/app/app_config.h"
#include "core/app/app_state.h"
#include "core/interop/icalendar.h"
#include "core/interop/icalendar_import.h"
#include "core/interop/markdown_export.h"
#include "core/interop/vcard.h"
#include "core/interop/vcard_export.h"
#include "core/interop/vcard_import.h"
#include "core/records/note_record.h"
#include "core/records/person_record.h"
#include "core/store/db_worker.h"
#include "core/store/store.h"
#include "core/store/text_file_system.h"
#include "core/util/atomic_file.h"
#include "core/util/wait.h"
#include "floor.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <filesystem>
#include <vector>

#include <benchmark/benchmark.h>

#include <future>
#include <memory>
#include <stdexcept>

// Export and import against the floor of the same bytes read or written by the format's library
// alone (our vCard reader and writer, libical, plain atomic file writes for Markdown).
namespace {

using Json = nlohmann::ordered_json;

constexpr int kPeople = 10000;
constexpr int kEvents = 10000;

// A record set in a temporary directory, open in the store, of `count` people or notes written as
// entry files and indexed as a rebuild finds them; the next set closes it.
class InteropSet final
{
public:
    // The returned reference lasts until a call that replaces the set. A count of 0 always makes a
    // new set, because an import fills the one it is given and the next round needs an empty one.
    static InteropSet& with(const QString& kind, int count)
    {
        // Never destroyed at exit: the store must close while the application object still exists.
        static auto* current = new std::unique_ptr<InteropSet>();
        if (!*current || (*current)->_kind != kind || (*current)->_count != count || count == 0) {
            // The old set goes before the new one is made: both use the one AppState, so an old
            // set destroyed after the new one had opened would reset the state the new one had
            // just set up.
            current->reset();
            *current = std::make_unique<InteropSet>(kind, count);
        }
        return **current;
    }

    InteropSet(QString kind, int count)
        : _kind(std::move(kind))
        , _count(count)
    {
        // Numbers the configurations, so every set loads one of its own: interop-bench-1,
        // interop-bench-2 and so on.
        static int made = 0;
        // The directory has to be in place before the configuration is loaded, and the store is
        // taken from AppState only after updateStore has finished.
        AppConfig::setDocumentsDirectoryOverride(_dir.path());
        waitForTask(AppConfig::load(QStringLiteral("interop-bench-%1").arg(++made)));
        waitForTask(AppState::instance().updateStore());
        store = AppState::instance().store();
        if (count > 0) {
            _writeRecords();
            // The entry files were written past the store, so they are indexed here; a wrong count
            // throws before anything is timed on a partial set.
            waitForTask(store->buildIndex());
            if (waitForTask(store->waitForIndexBuild()) != count)
                throw std::runtime_error("the benchmark's record set was not fully indexed");
        }
    }

    // Lets go of the store in both places, then waits until the database worker has run a job
    // posted afterwards. Only then do the members go, and with them the temporary directory.
    // Without the explicit reset the directory would go before this handle, as _dir is declared
    // after store and members are destroyed in reverse order.
    ~InteropSet()
    {
        store.reset();
        AppState::instance().reset();
        std::promise<void> closed;
        DbWorker::instance().post([&closed] { closed.set_value(); });
        closed.get_future().wait();
    }

    QString scratch(const QString& name) const { return _dir.filePath(name); }

    StorePtr store;

private:
    // One of ten variants, 0 to 9. People differ in first name and mail address, notes in title
    // and journal day, which runs from 1 to 10 May 2024.
    KSRecordPtr _template(int variant) const
    {
        if (_kind == RecordKind::Person) {
            auto person = std::make_shared<Person>();
            person->suppressUpdates = true;
            person->setFirstName(QStringLiteral("Ann%1").arg(variant));
            person->setLastName(QStringLiteral("Smith"));
            person->setCompany(QStringLiteral("Initech"));
            person->setEmail(QStringLiteral("ann%1@example.com").arg(variant));
            return person;
        }
        auto note = std::make_shared<Note>();
        note->suppressUpdates = true;
        note->setTitle(QStringLiteral("Meeting notes %1").arg(variant));
        note->setJournalDay(2024, 5, 1 + variant);
        note->setNotes(QStringLiteral(
            R"([{"insert":"Agenda"},{"insert":"\n","attributes":{"header":2}},{"insert":"Move the "},)"
            R"({"insert":"launch","attributes":{"bold":true}},{"insert":" by a week"},)"
            R"({"insert":"\n","attributes":{"list":"bullet"}},{"insert":"Ask for the quote\n"}])"));
        return note;
    }

    // Writes ten records through TextFileSystem and makes the rest as copies of those bytes under
    // new ids. The ten count towards the total: 10000 becomes 10 templates and 9990 copies. A
    // count from 1 to 9 would still give ten files, and the check in the constructor would throw.
    void _writeRecords()
    {
        constexpr int kVariants = 10;
        QByteArray templates[kVariants];
        QString templateIds[kVariants];
        QString directory;
        for (int variant = 0; variant < kVariants; ++variant) {
            const KSRecordPtr record = _template(variant);
            const QString path = store->entryFilePath(*record);
            directory = QFileInfo(path).path();
            QDir().mkpath(directory);
            TextFileSystem(path).addOrUpdateEntry(QStringLiteral("record"), record->toJson());
            templates[variant] = readWholeFile(path);
            templateIds[variant] = record->id();
        }
        for (int i = kVariants; i < _count; ++i) {
            QByteArray copy = templates[i % kVariants];
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            // Replaces the template's id wherever it occurs in the bytes, and the file is named
            // after the new one, so that copies of one template do not share an id.
            copy.replace(templateIds[i % kVariants].toUtf8(), id.toUtf8());
            QFile file(directory + QLatin1Char('/') + id + QStringLiteral(".dat"));
            if (!file.open(QIODevice::WriteOnly) || file.write(copy) != copy.size())
                throw std::runtime_error("cannot write the benchmark's entry files");
        }
    }

    QTemporaryDir _dir;
    QString _kind;
    int _count = 0;
};

// Gives each day one event in turn and starts again after 365: event 364 is on 30 December 2024
// and event 365 on 1 January again. The uid carries the number, so no two events share one.
QByteArray calendarOfEvents(int count)
{
    ICalendar calendar;
    for (int i = 0; i < count; ++i) {
        CalendarEvent event;
        event.uid = QStringLiteral("event-%1@bench").arg(i);
        event.summary = QStringLiteral("Review %1").arg(i);
        event.description = QStringLiteral("Numbers from finance; the launch plan.");
        event.start = CalendarTime { QDate(2024, 1, 1).addDays(i % 365), std::nullopt };
        calendar.addEvent(event);
    }
    return calendar.text();
}

void BM_ExportPeopleToVCard(benchmark::State& state)
{
    InteropSet& set = InteropSet::with(RecordKind::Person, kPeople);
    const QString path = set.scratch(QStringLiteral("people.vcf"));
    for (auto _ : state) {
        const ExportReport report
            = waitForTask(exportVCards(set.store, { { RecordKind::Person }, std::nullopt, false, {} }, path));
        if (report.exported.size() != kPeople)
            state.SkipWithError("not every person was exported");
    }
    state.counters["bytes"] = static_cast<double>(QFileInfo(path).size());
}
BENCHMARK(BM_ExportPeopleToVCard)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: the same cards written by the vCard writer alone, atomically, to one file.
void BM_VCardWriterAlone(benchmark::State& state)
{
    InteropSet& set = InteropSet::with(RecordKind::Person, kPeople);
    const QString exported = set.scratch(QStringLiteral("people.vcf"));
    // An untimed export supplies the cards: reading it back gives the loop the same contacts
    // already parsed, and only writing them is measured.
    waitForTask(exportVCards(set.store, { { RecordKind::Person }, std::nullopt, false, {} }, exported));
    const vcard::ReadResult cards = vcard::read(readWholeFile(exported));
    const QString path = set.scratch(QStringLiteral("floor.vcf"));
    for (auto _ : state) {
        QSaveFile file(path);
        file.open(QIODevice::WriteOnly);
        for (const vcard::Card& card : cards.cards)
            file.write(vcard::write(card));
        // QSaveFile has been writing to a temporary file, which takes the place of the target
        // here; without the commit the target would be left as it was.
        file.commit();
    }
    state.counters["bytes"] = static_cast<double>(QFileInfo(path).size());
}
BENCHMARK(BM_VCardWriterAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor of reading and writing the same bytes: every person's entry file read and its record
// parsed as JSON without Qt, on this thread alone, and the same cards written by the vCard writer to
// one file. Turning the record's fields into a card is the export's own work and is left out.
void BM_VCardExportFloor(benchmark::State& state)
{
    InteropSet& set = InteropSet::with(RecordKind::Person, kPeople);
    const QString exported = set.scratch(QStringLiteral("people.vcf"));
    waitForTask(exportVCards(set.store, { { RecordKind::Person }, std::nullopt, false, {} }, exported));
    const vcard::ReadResult cards = vcard::read(readWholeFile(exported));
    // A blank person is enough to ask where people are kept, as only the directory part of the
    // path is used. The list is collected ahead of the loop, so walking the directory is not
    // timed.
    const QString directory = QFileInfo(set.store->entryFilePath(Person())).path();
    std::vector<std::filesystem::path> entryFiles;
    for (QDirIterator walk(directory, { QStringLiteral("*.dat") }, QDir::Files); walk.hasNext();)
        entryFiles.emplace_back(walk.next().toStdString());
    const QString path = set.scratch(QStringLiteral("floor.vcf"));
    for (auto _ : state) {
        // Counted so that an entry file without a record, or with something other than a JSON
        // object in it, shows up as an error instead of as a faster time.
        qsizetype parsed = 0;
        for (const auto& file : entryFiles) {
            const auto entry = floor_bench::readRecordEntry(file);
            if (entry && nlohmann::json::parse(*entry).is_object())
                ++parsed;
        }
        QSaveFile out(path);
        out.open(QIODevice::WriteOnly);
        for (const vcard::Card& card : cards.cards)
            out.write(vcard::write(card));
        out.commit();
        if (parsed != kPeople)
            state.SkipWithError("not every entry file was read");
    }
}
BENCHMARK(BM_VCardExportFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

// What the export reads that the writer's floor does not: every person's entry file, opened, read
// and parsed into its record, on this thread alone.
void BM_PeopleEntryFilesAlone(benchmark::State& state)
{
    InteropSet& set = InteropSet::with(RecordKind::Person, kPeople);
    const QString directory = QFileInfo(set.store->entryFilePath(Person())).path();
    QStringList paths;
    for (QDirIterator walk(directory, { QStringLiteral("*.dat") }, QDir::Files); walk.hasNext();)
        paths.append(walk.next());
    for (auto _ : state) {
        qsizetype read = 0;
        for (const QString& path : paths) {
            // Fetches both entries in one call. The record is named first and so is taken from the
            // front; the image is asked for but not looked at.
            const auto both
                = TextFileSystem::readEntriesOnce(path, { QStringLiteral("record"), QStringLiteral("image") });
            const auto& record = both.entries.front();
            if (record && KSRecord::getRecord(QString::fromUtf8(*record), RecordKind::Person))
                ++read;
        }
        if (read != kPeople)
            state.SkipWithError("not every entry file was read");
    }
}
BENCHMARK(BM_PeopleEntryFilesAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExportNotesToMarkdown(benchmark::State& state)
{
    InteropSet& set = InteropSet::with(RecordKind::Note, static_cast<int>(state.range(0)));
    const QString directory = set.scratch(QStringLiteral("markdown"));
    for (auto _ : state) {
        const ExportReport report
            = waitForTask(exportMarkdown(set.store, { { RecordKind::Note }, std::nullopt, false, {} }, directory));
        if (report.exported.size() != state.range(0))
            state.SkipWithError("not every note was exported");
    }
}
// Fixed at one round: a second would export into a directory that already holds the first round's
// files.
BENCHMARK(BM_ExportNotesToMarkdown)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The floor: the same files, each written atomically, with nothing read from the store.
void BM_MarkdownFilesAlone(benchmark::State& state)
{
    InteropSet& set = InteropSet::with(RecordKind::Note, static_cast<int>(state.range(0)));
    const QString exported = set.scratch(QStringLiteral("markdown"));
    waitForTask(exportMarkdown(set.store, { { RecordKind::Note }, std::nullopt, false, {} }, exported));
    // All bytes are loaded before the loop, so neither the export nor the reading back is timed.
    // Only each file's name is kept, so the copies all go into one directory.
    QList<std::pair<QString, QByteArray>> files;
    for (QDirIterator walk(exported, QDir::Files, QDirIterator::Subdirectories); walk.hasNext();) {
        const QString path = walk.next();
        files.append({ QFileInfo(path).fileName(), readWholeFile(path) });
    }
    const QDir floor(set.scratch(QStringLiteral("floor")));
    floor.mkpath(QStringLiteral("."));
    for (auto _ : state) {
        for (const auto& [name, bytes] : files)
            writeFileAtomically(floor.filePath(name), bytes);
    }
    state.counters["files"] = static_cast<double>(files.size());
}
BENCHMARK(BM_MarkdownFilesAlone)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Imports into a new, empty record set each time, so every card makes its person.
void BM_ImportVCards(benchmark::State& state)
{
    const QString cards = InteropSet::with(RecordKind::Person, kPeople).scratch(QStringLiteral("people.vcf"));
    waitForTask(exportVCards(InteropSet::with(RecordKind::Person, kPeople).store,
                             { { RecordKind::Person }, std::nullopt, false, {} }, cards));
    // The cards are copied to a directory of this benchmark's own, because asking for the empty
    // set below closes the set of people and deletes its files.
    QTemporaryDir keep;
    const QString file = keep.filePath(QStringLiteral("people.vcf"));
    writeFileAtomically(file, readWholeFile(cards));
    for (auto _ : state) {
        // Closing the previous set and opening an empty one is setup, so the clock stands still
        // meanwhile.
        state.PauseTiming();
        InteropSet& empty = InteropSet::with(RecordKind::Person, 0);
        state.ResumeTiming();
        VCardImport run(empty.store, false);
        const QList<ImportItem> items = waitForTask(run.importFile(file));
        // Each card makes its person; the company they share is one organization more.
        const auto people = std::count_if(items.cbegin(), items.cend(), [](const ImportItem& item) {
            return item.kind == RecordKind::Person && item.action == ImportAction::Created;
        });
        if (people != kPeople) {
            state.SkipWithError("not every card was imported");
            break;
        }
    }
}
BENCHMARK(BM_ImportVCards)->Unit(benchmark::kMillisecond)->Iterations(1);

// The floor: the same bytes read and parsed by the vCard reader alone.
void BM_VCardReaderAlone(benchmark::State& state)
{
    InteropSet& set = InteropSet::with(RecordKind::Person, kPeople);
    const QString file = set.scratch(QStringLiteral("people.vcf"));
    waitForTask(exportVCards(set.store, { { RecordKind::Person }, std::nullopt, false, {} }, file));
    for (auto _ : state) {
        if (vcard::read(readWholeFile(file)).cards.size() != kPeople)
            state.SkipWithError("not every card was read");
    }
}
BENCHMARK(BM_VCardReaderAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImportICalendarEvents(benchmark::State& state)
{
    // Kept apart from the record sets, since each round replaces the set together with its
    // directory.
    QTemporaryDir keep;
    const QString file = keep.filePath(QStringLiteral("events.ics"));
    writeFileAtomically(file, calendarOfEvents(kEvents));
    for (auto _ : state) {
        state.PauseTiming();
        // The kind makes no difference for a count of 0, as no records are written.
        InteropSet& empty = InteropSet::with(RecordKind::Note, 0);
        state.ResumeTiming();
        ICalendarImport run(empty.store, false);
        if (waitForTask(run.importFile(file)).size() != kEvents) {
            state.SkipWithError("not every event was imported");
            break;
        }
    }
}
BENCHMARK(BM_ImportICalendarEvents)->Unit(benchmark::kMillisecond)->Iterations(1);

// The floor: the same bytes read and parsed by libical alone.
void BM_LibicalAlone(benchmark::State& state)
{
    QTemporaryDir keep;
    const QString file = keep.filePath(QStringLiteral("events.ics"));
    // Made by the same function with the same count as for the import, so both work on the same
    // events.
    writeFileAtomically(file, calendarOfEvents(kEvents));
    for (auto _ : state) {
        if (ICalendar::parse(readWholeFile(file)).events().size() != kEvents)
            state.SkipWithError("not every event was read");
    }
}
BENCHMARK(BM_LibicalAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
