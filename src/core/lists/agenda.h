#pragma once

#include "core/records/ks_record.h"
#include "core/store/store.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// What is due: open tasks and the open action items and project tasks of active meetings and
// projects by their due date, today's meetings, and the birthdays of the coming days. The agenda
// page and orlyth-cli's `agenda` list the same rows. The clock and the time zone are passed in.
namespace lists {

// In the order the agenda shows them.
enum class AgendaSection
{
    Overdue,
    Today,
    Meeting,
    Upcoming,
    Later,
    Birthday,
};

// "overdue", "today", "meeting", "upcoming", "later" or "birthday".
QString agendaSectionKey(AgendaSection section);

namespace AgendaKind {
inline const QString ActionItem = QStringLiteral("actionItem");
inline const QString ProjectTask = QStringLiteral("projectTask");
} // namespace AgendaKind

struct AgendaRow
{
    AgendaSection section = AgendaSection::Today;
    // The task's record id, the embedded item's own id, the meeting's or the person's record id.
    QString id;
    // A record kind key, or AgendaKind's for an item kept inside a meeting or a project.
    QString kind;
    // The task's or meeting's title; for a birthday the sentence ("Ada Holt turns 37 on Friday").
    QString title;
    // The due date's local date, the meeting's day, or the birthday's date this year.
    QDate date;
    // The meeting or project an action item or a task belongs to; empty when none.
    QString owner;
    // The record that opens for the row: the task, the item's meeting or project, the meeting, the person.
    QString recordId;
    bool priority = false;
    bool operator==(const AgendaRow&) const = default;
};

struct AgendaOptions
{
    QDate today;
    // The zone in which due date-times fall on local dates.
    QTimeZone zone = QTimeZone::systemTimeZone();
    // Tasks due after today and within this many days are "upcoming"; later ones "later".
    int upcomingDays = 7;
    // Birthdays from today on, within this many days.
    int birthdayDays = 14;
};

// The local date of `nowMillis` in the zone: the agenda's today.
QDate todayIn(const QTimeZone& zone, qint64 nowMillis);

// The rule itself, over records already loaded, as agenda() applies it to the index's rows. The
// owners of tasks are taken from the meetings' and projects' "MeetingTask" and "ProjectTask" links.
// Inactive records and completed items are left out. Rows in section order, then by date and title.
QList<AgendaRow> agendaRows(const QList<KSRecordPtr>& tasks, const QList<KSRecordPtr>& meetings,
                            const QList<KSRecordPtr>& projects, const QList<KSRecordPtr>& people,
                            const AgendaOptions& options);

// The rows from the index alone: no entry file is read.
QCoro::Task<QList<AgendaRow>> agenda(std::shared_ptr<Store> store, AgendaOptions options);

// Marks the row's task, action item or project task done (or open again, for an undo) on its
// record, which saves itself. Returns false when the record does not hold the row's item.
bool setAgendaRowDone(const AgendaRow& row, KSRecord& record, bool done);

// "Ada Holt turns 37 today", "... tomorrow", "... on Friday" within a week, "... on 28 Dec" beyond.
QString birthdaySentence(const QString& name, int age, QDate on, QDate today);

// The next date on or after `today` on which a birthday stored as "yyyy-MM-dd" falls (29 February
// falls on 28 February in other years), with the age then; absent for a text that is not such a date.
struct NextBirthday
{
    QDate date;
    int age = 0;
};
std::optional<NextBirthday> nextBirthday(const QString& birthday, QDate today);

} // namespace lists
