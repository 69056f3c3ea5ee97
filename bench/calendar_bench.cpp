/*
 * Times day counts and the agenda over 100,000 generated records. The two counting benchmarks
 * share one index filled with rows directly; the rule benchmark hands record lists held in memory
 * to agendaRows; the last one asks a store whose entry files were written to a temporary directory
 * and then indexed. Each data set is built once, on first use and before the timed loop, so its
 * cost stays out of the figures. Every benchmark reports the size of its result as a counter,
 * which shows whether two runs did the same work.
 */
#include "core/app/app_config.h"
#include "core/app/app_state.h"
#include "core/lists/agenda.h"
#include "core/records/meeting_record.h"
#include "core/records/note_record.h"
#include "core/records/person_record.h"
#include "core/records/project_record.h"
#include "core/records/task_record.h"
#include "core/store/index.h"
#include "core/records/org_record.h"
#include "core/store/db_worker.h"
#include "core/store/index_record.h"
#include "core/store/store.h"
#include "core/store/text_file_system.h"
#include "core/util/atomic_file.h"
#include "core/util/wait.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QHash>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <functional>
#include <future>
#include <memory>
#include <stdexcept>

// The month calendar's marks, the year picture's counts and the agenda's rule at 100,000 records.
namespace {

constexpr int kRecordCount = 100000;
// Record i falls i % 1095 days after this one, so the records run from 1 January 2024 to 30
// December 2026 and then start over. The ranges the counting benchmarks ask for lie inside that
// span.
const QDate kFirstDay(2024, 1, 1);
// 100,000 records over three years: about 90 a day, as a busy journal of a team would hold.
constexpr int kDays = 3 * 365;
// Both counting benchmarks pass these tags. ProjectTask is the one MarkedIndex puts on its links;
// no row there carries a MeetingTask link.
const QStringList kOwnerTags { LinkTag::ProjectTask, LinkTag::MeetingTask };

// An index of 100,000 rows, a fifth of them tasks; every tenth task held by an active project.
class MarkedIndex final
{
public:
    MarkedIndex()
    {
        waitForTask(index.init(_dir.filePath(QStringLiteral("marks.db"))));
        QList<IndexRecordPtr> rows;
        std::shared_ptr<IndexRecord> project;
        for (int i = 0; i < kRecordCount; ++i) {
            const QDate day = kFirstDay.addDays(i % kDays);
            const bool isTask = i % 5 == 0;
            const QString id = QStringLiteral("record-%1").arg(i);
            rows.append(IndexRecord::fromRow(id, QString(), id, isTask ? RecordKind::Task : RecordKind::Note, i, i,
                                             day.year(), day.month(), day.day(), true));
            // A multiple of 50 is also a multiple of 5, so these are the tasks 0, 50, 100 and so
            // on: 2,000 of the 20,000. Record-50, for example, is held by project-50, which brings
            // the index to 102,000 rows.
            if (isTask && i % 50 == 0) {
                auto owner = IndexRecord::fromRow(QStringLiteral("project-%1").arg(i), QString(),
                                                  QStringLiteral("project"), RecordKind::Project, i, i, 2020, 1, 1,
                                                  true);
                owner->suppressUpdates = true;
                auto link = std::make_shared<KSRecordLink>();
                link->_recordId = id;
                link->_recordType = RecordKind::Task;
                link->addTag(LinkTag::ProjectTask);
                owner->addLink(link);
                rows.append(owner);
            }
        }
        // A partly filled index would still give plausible timings, so a short count ends the run
        // instead.
        if (waitForTask(index.insertRecords(rows)).inserted != rows.size())
            throw std::runtime_error("the benchmark index was not filled");
    }

    static MarkedIndex& instance()
    {
        // Built on the first call and shared by both counting benchmarks, which ask for it before
        // their timed loops.
        static MarkedIndex marked;
        return marked;
    }

    Index index;

private:
    QTemporaryDir _dir;
};

void BM_MonthMarks(benchmark::State& state)
{
    auto& marked = MarkedIndex::instance();
    // The range ends on the month's last day: 1 March plus 31 - 1 days is 31 March.
    const QDate first(2025, 3, 1);
    qsizetype days = 0;
    for (auto _ : state)
        days = waitForTask(marked.index.countRecordsByDay(first, first.addDays(first.daysInMonth() - 1),
                                                          RecordKind::Task, kOwnerTags))
                   .size();
    state.counters["days"] = static_cast<double>(days);
}
BENCHMARK(BM_MonthMarks)->Unit(benchmark::kMillisecond);

// The year picture's counts: 53 weeks in one statement.
void BM_YearOfActivity(benchmark::State& state)
{
    auto& marked = MarkedIndex::instance();
    // 370 days back is 25 June 2024; with both ends counted that makes 371 days, or 53 times 7.
    const QDate last(2025, 6, 30);
    qsizetype days = 0;
    for (auto _ : state)
        days = waitForTask(marked.index.countRecordsByDay(last.addDays(-370), last, RecordKind::Task, kOwnerTags))
                   .size();
    state.counters["days"] = static_cast<double>(days);
}
BENCHMARK(BM_YearOfActivity)->Unit(benchmark::kMillisecond);

// Serves both ActionItem and ProjectTask, which share these members. The due time is in
// milliseconds. Ids are not unique across records: meeting 17 and project 18 both hold an item-18.
template<typename Item> Item itemDue(int n, qint64 due)
{
    Item item;
    item.id = QStringLiteral("item-%1").arg(n);
    item.nameField() = QStringLiteral("Item %1").arg(n);
    item.dueDate = due;
    return item;
}

// 100,000 records in memory in the generator's mix: a quarter tasks with due dates, meetings with
// two action items, projects with three tasks, people with birthdays, the rest notes.
struct AgendaRecords
{
    QList<KSRecordPtr> tasks, meetings, projects, people;

    AgendaRecords()
    {
        const QTimeZone zone = QTimeZone::systemTimeZone();
        for (int i = 0; i < kRecordCount; ++i) {
            const QDate day = kFirstDay.addDays(i % kDays);
            // Nine in the morning local time, in milliseconds as the items take it; a task's due
            // date is made from microseconds, hence the factor of 1000 below.
            const qint64 due = QDateTime(day, QTime(9, 0), zone).toMSecsSinceEpoch();
            // Of each 20 numbers, 5 become tasks, 3 meetings, 2 projects and 2 people, which gives
            // 25,000, 15,000, 10,000 and 10,000 records. The other 8 stand for notes and are not
            // stored, since agendaRows takes no list of them.
            switch (i % 20) {
            case 0: case 5: case 9: case 12: case 16: {
                auto task = std::make_shared<Task>();
                task->suppressUpdates = true;
                task->setTitle(QStringLiteral("Task %1").arg(i));
                task->setDueDate(date_time::LocalDateTime::fromMicros(due * 1000));
                task->setCompleted(i % 3 == 0);
                tasks.append(task);
                break;
            }
            case 3: case 11: case 17: {
                auto meeting = std::make_shared<Meeting>();
                meeting->suppressUpdates = true;
                meeting->setTitle(QStringLiteral("Meeting %1").arg(i));
                meeting->setActionItems({ itemDue<ActionItem>(i, due), itemDue<ActionItem>(i + 1, due) });
                meetings.append(meeting);
                break;
            }
            case 8: case 18: {
                auto project = std::make_shared<Project>();
                project->suppressUpdates = true;
                project->setTitle(QStringLiteral("Project %1").arg(i));
                project->setProjectTasks({ itemDue<ProjectTask>(i, due), itemDue<ProjectTask>(i + 1, due),
                                           itemDue<ProjectTask>(i + 2, due) });
                projects.append(project);
                break;
            }
            case 6: case 15: {
                auto person = std::make_shared<Person>();
                person->suppressUpdates = true;
                person->setFirstName(QStringLiteral("Ann"));
                person->setLastName(QStringLiteral("Lee %1").arg(i));
                person->setBirthday(day.addYears(-30).toString(Qt::ISODate));
                people.append(person);
                break;
            }
            default:
                break;
            }
        }
    }
};

// The agenda's rule over records already read, each record's dates taken from its stored form.
void BM_AgendaRule(benchmark::State& state)
{
    // Static because the library may call this function several times while it settles the number
    // of iterations; the records are made only once.
    static const AgendaRecords records;
    lists::AgendaOptions options;
    // A fixed day inside the records' span keeps the row count independent of the clock.
    options.today = QDate(2025, 6, 1);
    qsizetype rows = 0;
    for (auto _ : state)
        rows = lists::agendaRows(records.tasks, records.meetings, records.projects, records.people, options).size();
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_AgendaRule)->Unit(benchmark::kMillisecond);

const QDate kAgendaToday(2025, 6, 1);

// 100,000 records as entry files in a record set, indexed by a rebuild, in the generator's mix of
// kinds (of each 20: 7 notes, 5 tasks, 3 meetings, 2 people, 2 projects, 1 organization). One record
// in a hundred of each kind with due dates holds an open one (from a month ago to two months
// ahead); the others are done. One person in ten has a birthday, spread over the year.
class AgendaSet final
{
public:
    static AgendaSet& instance()
    {
        // Removed as the application object goes: the store must close while it still exists.
        static AgendaSet* set = nullptr;
        if (!set) {
            set = new AgendaSet();
            // The routine runs in the application object's destructor. A static object would live
            // until after main had returned, when the application is gone. The lambda needs no
            // capture because the pointer is static, so it still converts to a plain function
            // pointer.
            qAddPostRoutine([] { delete set; });
        }
        return *set;
    }

    ~AgendaSet()
    {
        // Both holders of the store are let go first, then a job is posted to the database worker
        // and waited for, so the worker has run something posted after the release. The members
        // are destroyed only after this body, so the directory outlasts all of it.
        store.reset();
        AppState::instance().reset();
        std::promise<void> closed;
        DbWorker::instance().post([&closed] { closed.set_value(); });
        closed.get_future().wait();
    }

    AgendaSet()
    {
        // The order matters: the directory is set before the configuration loads, and the store is
        // fetched only after updateStore has finished. The store must be there before the first
        // file is written, because it names the path of each template.
        AppConfig::setDocumentsDirectoryOverride(_dir.path());
        waitForTask(AppConfig::load(QStringLiteral("agenda-bench")));
        waitForTask(AppState::instance().updateStore());
        store = AppState::instance().store();
        for (int i = 0; i < kRecordCount; ++i)
            _writeCopy(_templateKey(i), [this, i] { return _template(i); });
        // The files were written without going through the store, so the index learns of them from
        // this build. Its count must match the number of files, one for each record number.
        waitForTask(store->buildIndex());
        if (waitForTask(store->waitForIndexBuild()) != kRecordCount)
            throw std::runtime_error("the agenda benchmark's record set was not fully indexed");
    }

    StorePtr store;

private:
    // What is needed to write more files like the first of a key: its bytes, the record id to look
    // for in them, and the directory it was stored in.
    struct Template
    {
        QByteArray bytes;
        QByteArray id;
        QString directory;
    };

    // Steps of nine days that start thirty days before the agenda's day: variant 0 is due on 2 May
    // 2025, variant 1 on 11 May, variant 2 on 20 May, each at nine local time.
    static qint64 dueMillis(int variant)
    {
        return QDateTime(kAgendaToday.addDays(variant * 9 - 30), QTime(9, 0)).toMSecsSinceEpoch();
    }

    // Names the template that record i is copied from; the slot picks the kind, the round i / 20
    // the rest. Record 47 is slot 7 in round 2, a task-done; record 7 is slot 7 in round 0, a
    // task-0. Record 215 is slot 15 in round 10, so it has a birthday, and 215 / 200 makes it
    // person-1.
    static QString _templateKey(int i)
    {
        const int slot = i % 20;
        const bool open = (i / 20) % 100 == 0;
        const int variant = (i / 20) % 10;
        if (slot < 7)
            return QStringLiteral("note");
        if (slot < 12)
            return open ? QStringLiteral("task-%1").arg(variant) : QStringLiteral("task-done");
        if (slot < 15)
            return open ? QStringLiteral("meeting-%1").arg(variant) : QStringLiteral("meeting-done");
        if (slot < 17)
            return (i / 20) % 10 == 0 ? QStringLiteral("person-%1").arg((i / 200) % 52) : QStringLiteral("person");
        if (slot < 19)
            return open ? QStringLiteral("project-%1").arg(variant) : QStringLiteral("project-done");
        return QStringLiteral("org");
    }

    template<typename Item> static Item item(int variant, bool complete)
    {
        Item made;
        // The id is made once for each template. Copies replace only the record's id, so all
        // copies of a template hold items with the same ids.
        made.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        made.nameField() = QStringLiteral("Follow up %1").arg(variant);
        made.dueDate = dueMillis(variant);
        made.isComplete = complete;
        return made;
    }

    // Builds the record from its key, reading back what _templateKey put in. It runs only for the
    // first number of a key, so the journal day of that number is shared by all copies: the first
    // note is record 0, and every note lies on 1 January 2024.
    static KSRecordPtr _template(int i)
    {
        const QString key = _templateKey(i);
        const bool done = key.endsWith(QStringLiteral("done"));
        // The text after the first hyphen. For a done key, or a key without a hyphen, toInt finds
        // no number and gives 0.
        const int variant = key.section(QLatin1Char('-'), 1).toInt();
        const QDate day = kFirstDay.addDays(i % kDays);
        KSRecordPtr record;
        if (key.startsWith(QStringLiteral("task"))) {
            auto task = std::make_shared<Task>();
            task->suppressUpdates = true;
            task->setDueDate(date_time::LocalDateTime::fromMicros(dueMillis(variant) * 1000));
            task->setCompleted(done);
            record = task;
        } else if (key.startsWith(QStringLiteral("meeting"))) {
            auto meeting = std::make_shared<Meeting>();
            meeting->suppressUpdates = true;
            // The second item is always complete, so a meeting has at most one open item; projects
            // below follow the same pattern.
            meeting->setActionItems({ item<ActionItem>(variant, done), item<ActionItem>(variant + 1, true) });
            record = meeting;
        } else if (key.startsWith(QStringLiteral("project"))) {
            auto project = std::make_shared<Project>();
            project->suppressUpdates = true;
            project->setProjectTasks({ item<ProjectTask>(variant, done), item<ProjectTask>(variant + 2, true) });
            record = project;
        } else if (key.startsWith(QStringLiteral("person"))) {
            auto person = std::make_shared<Person>();
            person->suppressUpdates = true;
            person->setFirstName(QStringLiteral("Ann"));
            person->setLastName(QStringLiteral("Lee"));
            // Only keys with a number get a birthday. They lie a week apart, from 1 January 1990
            // for person-0 to 24 December for person-51.
            if (key != QStringLiteral("person"))
                person->setBirthday(QDate(1990, 1, 1).addDays(variant * 7).toString(Qt::ISODate));
            record = person;
        } else if (key == QStringLiteral("org")) {
            record = std::make_shared<Organization>();
            record->suppressUpdates = true;
        } else {
            record = std::make_shared<Note>();
            record->suppressUpdates = true;
        }
        record->setTitle(key);
        record->setJournalDay(day.year(), day.month(), day.day());
        return record;
    }

    // Writes the template's entry file the first time, then copies of it under new ids.
    void _writeCopy(const QString& key, const std::function<KSRecordPtr()>& make)
    {
        // Only the first record of a key is built and serialized by the text file system; the rest
        // are byte copies, which keeps the set-up of 100,000 files short.
        auto found = _templates.find(key);
        if (found == _templates.end()) {
            const KSRecordPtr record = make();
            const QString path = store->entryFilePath(*record);
            QDir().mkpath(QFileInfo(path).path());
            TextFileSystem(path).addOrUpdateEntry(QStringLiteral("record"), record->toJson());
            // The bytes are read back after the write, so a copy has the exact layout that the
            // text file system gave the first file.
            _templates.insert(key, { readWholeFile(path), record->id().toUtf8(), QFileInfo(path).path() });
            return;
        }
        QByteArray copy = found->bytes;
        const QByteArray id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8();
        // Replaces the id wherever it occurs in the file. An entry file's index lines hold byte
        // positions, so the new id must be as long as the old one.
        copy.replace(found->id, id);
        QFile file(found->directory + QLatin1Char('/') + QString::fromUtf8(id) + QStringLiteral(".dat"));
        // A failed open or a short write ends the set-up, since a missing or cut file would spoil
        // the count checked after the build.
        if (!file.open(QIODevice::WriteOnly) || file.write(copy) != copy.size())
            throw std::runtime_error("cannot write the agenda benchmark's entry files");
    }

    QTemporaryDir _dir;
    QHash<QString, Template> _templates;
};

// The agenda as the page and the command line read it: its rows from the index alone.
void BM_Agenda(benchmark::State& state)
{
    auto& set = AgendaSet::instance();
    lists::AgendaOptions options;
    // The same day that the due dates are counted from, so the rows do not shift with the clock.
    options.today = kAgendaToday;
    qsizetype rows = 0;
    for (auto _ : state)
        rows = waitForTask(lists::agenda(set.store, options)).size();
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_Agenda)->Unit(benchmark::kMillisecond);

} // namespace
