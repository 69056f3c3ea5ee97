#include "core/lists/agenda.h"
#include "core/records/meeting_record.h"
#include "core/records/note_record.h"
#include "core/records/person_record.h"
#include "core/records/project_record.h"
#include "core/records/task_record.h"
#include "core/store/index.h"
#include "core/store/index_record.h"
#include "core/util/wait.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

// The month calendar's marks, the year picture's counts and the agenda's rule at 100,000 records.
namespace {

constexpr int kRecordCount = 100000;
const QDate kFirstDay(2024, 1, 1);
// 100,000 records over three years: about 90 a day, as a busy journal of a team would hold.
constexpr int kDays = 3 * 365;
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
        if (waitForTask(index.insertRecords(rows)).inserted != rows.size())
            throw std::runtime_error("the benchmark index was not filled");
    }

    static MarkedIndex& instance()
    {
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
    const QDate last(2025, 6, 30);
    qsizetype days = 0;
    for (auto _ : state)
        days = waitForTask(marked.index.countRecordsByDay(last.addDays(-370), last, RecordKind::Task, kOwnerTags))
                   .size();
    state.counters["days"] = static_cast<double>(days);
}
BENCHMARK(BM_YearOfActivity)->Unit(benchmark::kMillisecond);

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
            const qint64 due = QDateTime(day, QTime(9, 0), zone).toMSecsSinceEpoch();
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

// The agenda's rule over records already read (the page and the command line read them first).
void BM_AgendaRule(benchmark::State& state)
{
    static const AgendaRecords records;
    lists::AgendaOptions options;
    options.today = QDate(2025, 6, 1);
    qsizetype rows = 0;
    for (auto _ : state)
        rows = lists::agendaRows(records.tasks, records.meetings, records.projects, records.people, options).size();
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_AgendaRule)->Unit(benchmark::kMillisecond);

} // namespace
