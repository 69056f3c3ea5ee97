/*
 * Builds the agenda's rows along two paths, one over records already in memory and one over the
 * rows the store's index returns. Both gather the owner titles of linked tasks, turn each dated
 * entry into a row with its section, add the day's meetings and finish in the same sort, so they
 * agree on sections and order. Each row carries a sort time beside it until that sort drops it.
 * Marking a row done goes the other way, from the row back to the record that holds its item.
 */
#include "core/lists/agenda.h"

#include "core/app/date_time.h"
#include "core/records/agenda_dates.h"
#include "core/records/meeting_record.h"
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
    // The tests run from the earliest date to the latest, and each relies on the ones before it.
    // With today on 10 March and upcomingDays at 7, 9 March is overdue, 17 March is still upcoming
    // and 18 March is later.
    if (due < options.today)
        return AgendaSection::Overdue;
    if (due == options.today)
        return AgendaSection::Today;
    if (due <= options.today.addDays(options.upcomingDays))
        return AgendaSection::Upcoming;
    return AgendaSection::Later;
}

// Pairs a row with the instant that orders it within its date, since AgendaRow itself keeps only
// the date.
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
        // insert replaces an earlier value, so a task linked from several active owners shows the
        // title of the last one in the list.
        for (const KSRecordLinkPtr& link : owner->getLinksByTag(tag))
            titles.insert(link->_recordId, owner->title());
    }
    return titles;
}

// The row of one of a record's agenda dates; none for a birthday beyond the days shown.
void addDated(QList<SortedRow>& rows, const QString& recordId, const QString& recordType, const QString& recordTitle,
              const agenda_dates::AgendaDate& date, const QHash<QString, QString>& taskOwners,
              const AgendaOptions& options)
{
    AgendaRow row;
    row.recordId = recordId;
    if (date.kind == agenda_dates::kBirthday) {
        const auto next = nextBirthday(QString::fromStdString(date.born), options.today);
        // The window is half-open and counts today as its first day: with birthdayDays at 14, a
        // birthday 13 days away is kept and one 14 days away is dropped. A birthday text that
        // cannot be read gives no row either.
        if (!next || options.today.daysTo(next->date) >= options.birthdayDays)
            return;
        row.section = AgendaSection::Birthday;
        row.id = recordId;
        row.kind = RecordKind::Person;
        row.title = birthdaySentence(QString::fromStdString(date.title), next->age, next->date, options.today);
        row.date = next->date;
        // Birthdays have no time of day, so they share sort time 0 and those on one date fall in
        // title order.
        rows.append({ row, 0 });
        return;
    }
    // The zone decides the date here: the same instant can be today in one zone and tomorrow in
    // another, which also changes its section.
    row.date = localDate(date.value, options.zone);
    row.section = dueSection(row.date, options);
    row.priority = date.priority;
    if (date.kind == agenda_dates::kTask) {
        row.id = recordId;
        row.kind = RecordKind::Task;
        row.title = recordTitle;
        row.owner = taskOwners.value(recordId);
    } else {
        // An embedded item is identified by its own id, while recordId still names the meeting or
        // project that has to be opened or changed for it.
        row.id = QString::fromStdString(date.item);
        row.kind = recordType == RecordKind::Meeting ? AgendaKind::ActionItem : AgendaKind::ProjectTask;
        row.title = QString::fromStdString(date.title);
        row.owner = recordTitle;
    }
    // The full due instant is kept for sorting, so two items due on one date are listed by time.
    rows.append({ row, date.value });
}

// A meeting sorts by its creation instant within the day. The braces fill AgendaRow in declaration
// order, with an empty owner, the id again as recordId and no priority, so a field added in the
// middle of the struct has to be added here too.
void addMeetingOfTheDay(QList<SortedRow>& rows, const QString& id, const QString& title, qint64 createDate,
                        QDate day)
{
    rows.append({ AgendaRow { AgendaSection::Meeting, id, RecordKind::Meeting, title, day, {}, id, false }, createDate });
}

// In section order, then by date, time and title; the id settles the rest, so the order does not
// depend on the order the records came in.
QList<AgendaRow> sortedRows(QList<SortedRow> rows)
{
    // std::tie compares field by field and the section compares by its position in the enum, so
    // reordering AgendaSection reorders the agenda.
    std::sort(rows.begin(), rows.end(), [](const SortedRow& a, const SortedRow& b) {
        return std::tie(a.row.section, a.row.date, a.sortTime, a.row.title, a.row.id)
            < std::tie(b.row.section, b.row.date, b.sortTime, b.row.title, b.row.id);
    });
    QList<AgendaRow> sorted;
    sorted.reserve(rows.size());
    for (SortedRow& row : rows)
        sorted.append(std::move(row.row));
    return sorted;
}

// Works on its own copy of the items, so the change reaches the record only when `store` gets the
// whole list back. If no item has the id, `store` is not called and the record stays untouched.
template<typename Item> bool setItemDone(QList<Item> items, const QString& id, bool done, auto&& store)
{
    const auto found = std::find_if(items.begin(), items.end(), [&id](const Item& item) { return item.id == id; });
    if (found == items.end())
        return false;
    found->isComplete = done;
    store(items);
    return true;
}

} // namespace

QString agendaSectionKey(AgendaSection section)
{
    // The switch has no default, so a compiler can warn about an enumerator left out; the empty
    // string after it covers a value outside the enum.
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
    // Two years are enough: if this year's date has passed, next year's cannot have. For
    // 1990-05-10 and a today of 2027-06-01, the first pass gives 2027-05-10, which is too early,
    // and the second returns 2028-05-10 with age 38.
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
    // The weekday name is used only below seven days, because seven days ahead it would be the
    // same weekday as today and could be misread.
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
    // Projects are merged after meetings, so for a task linked from both, the project's title
    // replaces the meeting's.
    owners.insert(linkedOwners(projects, LinkTag::ProjectTask));
    // The dates come from the stored form, as the index takes them.
    for (const QList<KSRecordPtr>* records : { &tasks, &meetings, &projects, &people }) {
        for (const KSRecordPtr& record : *records) {
            for (const auto& date : agenda_dates::ofStoredForm(record->storedMap()))
                addDated(rows, record->id(), record->type(), record->title(), date, owners, options);
        }
    }
    for (const KSRecordPtr& meeting : meetings) {
        // The meeting's day comes from its own year, month and day fields, not from converting
        // createDate in options.zone, so another zone does not move it to another day.
        const QDate day(meeting->createYear(), meeting->createMonth(), meeting->createDay());
        if (meeting->active() && meeting->type() == RecordKind::Meeting && day == options.today)
            addMeetingOfTheDay(rows, meeting->id(), meeting->title(), meeting->createDate(), day);
    }
    return sortedRows(std::move(rows));
}

// The store pointer and the options are taken by value because the coroutine can suspend at the
// store call, and a reference to a caller's temporary could be dangling when it resumes.
QCoro::Task<QList<AgendaRow>> agenda(std::shared_ptr<Store> store, AgendaOptions options)
{
    AgendaSelection selection;
    selection.day = options.today;
    selection.dayKind = RecordKind::Meeting;
    // The keys ask the index for the same number of days that addDated checks again for each
    // birthday, so both must use birthdayDays.
    selection.birthdayKeys = agenda_dates::birthdayKeysOf(options.today, options.birthdayDays);
    selection.ownerLinks = { { LinkTag::MeetingTask, RecordKind::Meeting }, { LinkTag::ProjectTask, RecordKind::Project } };
    const AgendaIndexRows found = co_await store->getAgendaRows(std::move(selection));

    QHash<QString, QString> owners;
    for (const auto& [taskId, ownerTitle] : found.taskOwners)
        owners.insert(taskId, ownerTitle);
    QList<SortedRow> rows;
    for (const AgendaIndexRows::Dated& dated : found.dated)
        addDated(rows, dated.id, dated.type, dated.title, dated.date, owners, options);
    // These rows were selected for options.today, so that date is passed on instead of being
    // worked out again for each meeting.
    for (const IndexRecordPtr& meeting : found.dayRecords)
        addMeetingOfTheDay(rows, meeting->id(), meeting->title(), meeting->createDate(), options.today);
    co_return sortedRows(std::move(rows));
}

// The record's class and the row's kind must both match, otherwise the next pair is tried and
// finally false is returned. The task branch compares no ids, so the caller must pass the record
// that row.recordId names.
bool setAgendaRowDone(const AgendaRow& row, KSRecord& record, bool done)
{
    if (auto* task = dynamic_cast<Task*>(&record); task && row.kind == RecordKind::Task) {
        task->setCompleted(done);
        // Reopening a task clears its completion date, so an undo leaves no old date behind.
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
