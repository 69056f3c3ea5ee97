#include "core/lists/agenda.h"

#include "core/app/date_time.h"
#include "core/records/agenda_dates.h"
#include "core/records/meeting_record.h"
#include "core/records/person_record.h"
#include "core/records/project_record.h"
#include "core/records/task_record.h"

#include <QDateTime>

#include <algorithm>
#include <tuple>

namespace lists {
namespace {

QDate localDate(qint64 millis, const QTimeZone& zone)
{
    return QDateTime::fromMSecsSinceEpoch(millis, zone).date();
}

// The section of an open item due on that local date.
AgendaSection dueSection(QDate due, const AgendaOptions& options)
{
    if (due < options.today)
        return AgendaSection::Overdue;
    if (due == options.today)
        return AgendaSection::Today;
    if (due <= options.today.addDays(options.upcomingDays))
        return AgendaSection::Upcoming;
    return AgendaSection::Later;
}

struct SortedRow
{
    AgendaRow row;
    qint64 sortTime = 0;
};

// The owner's title of each task id that an active meeting or project holds by link.
QHash<QString, QString> linkedOwners(const QList<KSRecordPtr>& owners, const QString& tag)
{
    QHash<QString, QString> titles;
    for (const KSRecordPtr& owner : owners) {
        if (!owner->active())
            continue;
        for (const KSRecordLinkPtr& link : owner->getLinksByTag(tag))
            titles.insert(link->_recordId, owner->title());
    }
    return titles;
}

template<typename Item>
void addItems(QList<SortedRow>& rows, const KSRecord& owner, const QList<Item>& items, const QString& kind,
              const AgendaOptions& options)
{
    if (!owner.active())
        return;
    for (const Item& item : items) {
        if (item.isComplete)
            continue;
        AgendaRow row;
        row.date = localDate(item.dueDate, options.zone);
        row.section = dueSection(row.date, options);
        row.id = item.id;
        row.kind = kind;
        row.title = item.nameField();
        row.owner = owner.title();
        row.recordId = owner.id();
        row.priority = item.isPriority;
        rows.append({ row, item.dueDate });
    }
}

template<typename Item> bool setItemDone(QList<Item> items, const QString& id, bool done, auto&& store)
{
    const auto found = std::find_if(items.begin(), items.end(), [&id](const Item& item) { return item.id == id; });
    if (found == items.end())
        return false;
    found->isComplete = done;
    store(items);
    return true;
}

// "Ada Holt": the title keeps the last name first, for the people page's order.
QString fullName(const Person& person)
{
    return QStringList { person.firstName(), person.lastName() }.join(QLatin1Char(' ')).simplified();
}

} // namespace

QString agendaSectionKey(AgendaSection section)
{
    switch (section) {
    case AgendaSection::Overdue:
        return QStringLiteral("overdue");
    case AgendaSection::Today:
        return QStringLiteral("today");
    case AgendaSection::Meeting:
        return QStringLiteral("meeting");
    case AgendaSection::Upcoming:
        return QStringLiteral("upcoming");
    case AgendaSection::Later:
        return QStringLiteral("later");
    case AgendaSection::Birthday:
        return QStringLiteral("birthday");
    }
    return {};
}

QDate todayIn(const QTimeZone& zone, qint64 nowMillis)
{
    return localDate(nowMillis, zone);
}

std::optional<NextBirthday> nextBirthday(const QString& birthday, QDate today)
{
    const auto born = date_time::parseDate(birthday.trimmed(), date_time::kIsoDate);
    if (!born || !born->isValid())
        return std::nullopt;
    for (int year = today.year(); year <= today.year() + 1; ++year) {
        QDate on(year, born->month(), born->day());
        if (!on.isValid()) // 29 February outside a leap year
            on = QDate(year, 2, 28);
        if (on >= today)
            return NextBirthday { on, year - born->year() };
    }
    return std::nullopt;
}

QString birthdaySentence(const QString& name, int age, QDate on, QDate today)
{
    const qint64 daysAway = today.daysTo(on);
    QString when;
    if (daysAway == 0)
        when = QStringLiteral("today");
    else if (daysAway == 1)
        when = QStringLiteral("tomorrow");
    else if (daysAway < 7)
        when = QStringLiteral("on ") + date_time::formatDate(on, "dddd");
    else
        when = QStringLiteral("on ") + date_time::formatDate(on, "d MMM");
    return QStringLiteral("%1 turns %2 %3").arg(name).arg(age).arg(when);
}

QList<AgendaRow> agendaRows(const QList<KSRecordPtr>& tasks, const QList<KSRecordPtr>& meetings,
                            const QList<KSRecordPtr>& projects, const QList<KSRecordPtr>& people,
                            const AgendaOptions& options)
{
    QList<SortedRow> rows;
    QHash<QString, QString> owners = linkedOwners(meetings, LinkTag::MeetingTask);
    owners.insert(linkedOwners(projects, LinkTag::ProjectTask));

    for (const KSRecordPtr& record : tasks) {
        const auto task = std::dynamic_pointer_cast<Task>(record);
        if (!task || !task->active() || task->completed() || !task->dueDate())
            continue;
        const qint64 dueMillis = task->dueDate()->microsSinceEpoch / 1000;
        AgendaRow row;
        row.date = localDate(dueMillis, options.zone);
        row.section = dueSection(row.date, options);
        row.id = task->id();
        row.kind = RecordKind::Task;
        row.title = task->title();
        row.owner = owners.value(task->id());
        row.recordId = task->id();
        row.priority = task->priority() == 1;
        rows.append({ row, dueMillis });
    }
    for (const KSRecordPtr& record : meetings) {
        const auto meeting = std::dynamic_pointer_cast<Meeting>(record);
        if (!meeting)
            continue;
        addItems(rows, *meeting, meeting->actionItems(), AgendaKind::ActionItem, options);
        const QDate day(meeting->createYear(), meeting->createMonth(), meeting->createDay());
        if (meeting->active() && day == options.today) {
            AgendaRow row { AgendaSection::Meeting, meeting->id(), RecordKind::Meeting, meeting->title(), day,
                            {}, meeting->id(), false };
            rows.append({ row, meeting->createDate() });
        }
    }
    for (const KSRecordPtr& record : projects) {
        if (const auto project = std::dynamic_pointer_cast<Project>(record))
            addItems(rows, *project, project->projectTasks(), AgendaKind::ProjectTask, options);
    }
    for (const KSRecordPtr& record : people) {
        const auto person = std::dynamic_pointer_cast<Person>(record);
        if (!person || !person->active())
            continue;
        const auto next = nextBirthday(person->birthday(), options.today);
        if (!next || options.today.daysTo(next->date) >= options.birthdayDays)
            continue;
        AgendaRow row { AgendaSection::Birthday, person->id(), RecordKind::Person,
                        birthdaySentence(fullName(*person), next->age, next->date, options.today),
                        next->date, {}, person->id(), false };
        rows.append({ row, 0 });
    }

    std::stable_sort(rows.begin(), rows.end(), [](const SortedRow& a, const SortedRow& b) {
        return std::tie(a.row.section, a.row.date, a.sortTime, a.row.title)
            < std::tie(b.row.section, b.row.date, b.sortTime, b.row.title);
    });
    QList<AgendaRow> sorted;
    sorted.reserve(rows.size());
    for (SortedRow& row : rows)
        sorted.append(std::move(row.row));
    return sorted;
}

QCoro::Task<Agenda> agenda(std::shared_ptr<Store> store, AgendaOptions options)
{
    Agenda result;
    // The index's agenda dates select the records; only their entry files are read.
    const QStringList ownerTags { LinkTag::MeetingTask, LinkTag::ProjectTask };
    const QList<qint64> birthdayKeys = agenda_dates::birthdayKeysOf(options.today, options.birthdayDays);
    const QList<IndexRecordPtr> rows
        = co_await store->getAgendaRecords(options.today, RecordKind::Meeting, birthdayKeys, ownerTags);
    RecordListing listing = co_await store->loadListedRecords(rows);
    result.problems = std::move(listing.problems);
    QHash<QString, QList<KSRecordPtr>> byKind;
    for (const KSRecordPtr& record : listing.records) {
        result.records.insert(record->id(), record);
        byKind[record->type()].append(record);
    }
    result.rows = agendaRows(byKind.value(RecordKind::Task), byKind.value(RecordKind::Meeting),
                             byKind.value(RecordKind::Project), byKind.value(RecordKind::Person), options);
    co_return result;
}

bool setAgendaRowDone(const AgendaRow& row, KSRecord& record, bool done)
{
    if (auto* task = dynamic_cast<Task*>(&record); task && row.kind == RecordKind::Task) {
        task->setCompleted(done);
        task->setCompletedDate(done ? Task::OptionalDateTime(date_time::LocalDateTime::now()) : std::nullopt);
        return true;
    }
    if (auto* meeting = dynamic_cast<Meeting*>(&record); meeting && row.kind == AgendaKind::ActionItem)
        return setItemDone(meeting->actionItems(), row.id, done,
                           [meeting](const QList<ActionItem>& items) { meeting->setActionItems(items); });
    if (auto* project = dynamic_cast<Project*>(&record); project && row.kind == AgendaKind::ProjectTask)
        return setItemDone(project->projectTasks(), row.id, done,
                           [project](const QList<ProjectTask>& items) { project->setProjectTasks(items); });
    return false;
}

} // namespace lists
