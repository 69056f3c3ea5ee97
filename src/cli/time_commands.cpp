/*
 * Provides the days and agenda commands: their help definitions, the check of their arguments and
 * their running. A caller asks isTimeCommand for the name, may check the arguments with
 * checkTimeArguments, then awaits runTimeCommand, which hands over to one coroutine for each
 * command. Both the check and the run go through monthArgument and agendaOptions, so they accept
 * and refuse the same input. The rows come from the lists functions on the current store and leave
 * as one JSON object each.
 */
#include "cli/time_commands.h"

#include "cli/cli_commands.h"
#include "cli/json_lines.h"
#include "core/app/app_state.h"
#include "core/app/date_time.h"
#include "core/lists/agenda.h"
#include "core/lists/day_marks.h"

#include <QRegularExpression>

namespace {

using Json = nlohmann::ordered_json;

// Largest value --days takes; the usage error quotes the same constant, so limit and message stay
// in step.
constexpr int kMostAgendaDays = 3660;

// Yields the first day of the month. The pattern checks only the shape; QDate checks the range, so
// "2026-12" gives 2026-12-01, while "2026-13" matches the pattern but makes an invalid date and
// ends in the same UsageError as "abc".
QDate monthArgument(const QString& value)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d{2})$"));
    const auto match = form.match(value);
    const QDate first = match.hasMatch() ? QDate(match.captured(1).toInt(), match.captured(2).toInt(), 1) : QDate();
    if (!first.isValid())
        throw UsageError(QStringLiteral("\"%1\" is not a month of the form YYYY-MM").arg(value).toStdString());
    return first;
}

// Starts from the defaults of AgendaOptions and replaces only what was given, so an absent --days
// keeps the default. --from takes the place of the clock's day as today.
lists::AgendaOptions agendaOptions(const Invocation& invocation)
{
    lists::AgendaOptions options;
    options.today = lists::todayIn(options.zone, date_time::nowMillis());
    if (const auto from = invocation.value(QStringLiteral("from")))
        options.today = journalDayArgument(*from);
    if (const auto days = invocation.value(QStringLiteral("days"))) {
        bool isNumber = false;
        options.upcomingDays = days->toInt(&isNumber);
        // toInt reports both text and overflow through isNumber, so "abc", "0" and "3661" are all
        // refused while "1" and "3660" pass.
        if (!isNumber || options.upcomingDays < 1 || options.upcomingDays > kMostAgendaDays)
            throw UsageError(QStringLiteral("--days takes a number from 1 to %1, not \"%2\"")
                                 .arg(kMostAgendaDays)
                                 .arg(*days)
                                 .toStdString());
    }
    return options;
}

// The invocation is taken by value so that it lives in the coroutine's frame across co_await; a
// reference could outlive its object. The output is a plain pointer and must stay valid until the
// task ends.
QCoro::Task<void> listDays(Invocation invocation, JsonLines* output)
{
    const QDate month = monthArgument(invocation.positionals.first());
    const auto days = co_await lists::monthMarks(AppState::instance().store(), month.year(), month.month());
    for (const lists::DayCount& day : days) {
        Json line = Json::object();
        line["date"] = day.date.toString(Qt::ISODate).toStdString();
        line["records"] = day.records;
        output->write(line);
    }
}

QCoro::Task<void> listAgenda(Invocation invocation, JsonLines* output)
{
    const QList<lists::AgendaRow> rows = co_await lists::agenda(AppState::instance().store(), agendaOptions(invocation));
    for (const lists::AgendaRow& row : rows) {
        Json line = Json::object();
        line["section"] = lists::agendaSectionKey(row.section).toStdString();
        line["id"] = row.id.toStdString();
        line["kind"] = row.kind.toStdString();
        line["title"] = row.title.toStdString();
        line["date"] = row.date.toString(Qt::ISODate).toStdString();
        line["owner"] = row.owner.toStdString();
        output->write(line);
    }
}

} // namespace

const QList<CommandDefinition>& timeCommandDefinitions()
{
    static const QList<CommandDefinition> definitions {
        { "days",
          "YYYY-MM",
          "List the days of a month that hold records, as the month calendar marks them.",
          "Prints one line per journal day of the month that holds active records, in date order:\n"
          "{\"date\": \"2026-12-01\", \"records\": 12}. Records are counted as the journal lists them\n"
          "(without the tasks that an active project or meeting holds).",
          1,
          1,
          {} },
        { "agenda",
          "",
          "List what is due, as the Agenda page does.",
          "Prints one line per row of the agenda: open tasks, action items and project tasks by their due\n"
          "date (section overdue, today, upcoming within --days days, later), today's meetings (meeting)\n"
          "and the birthdays of the next 14 days (birthday), with their id, kind, title, date and owner\n"
          "(the meeting or project an item belongs to).",
          0,
          0,
          { { "from", "YYYY-MM-DD", "the day taken as today (default: today)" },
            { "days", "N", "how many days after today count as upcoming (default: 7)" } } },
    };
    return definitions;
}

bool isTimeCommand(const QString& name)
{
    return name == QStringLiteral("days") || name == QStringLiteral("agenda");
}

// The parsed results are dropped; only the UsageError matters. Any name other than days is treated
// as agenda, so ask isTimeCommand first. For days a positional must be present, since first()
// needs a non-empty list.
void checkTimeArguments(const Invocation& invocation)
{
    if (invocation.command == QStringLiteral("days"))
        monthArgument(invocation.positionals.first());
    else
        agendaOptions(invocation);
}

QCoro::Task<void> runTimeCommand(Invocation invocation, JsonLines* output)
{
    if (invocation.command == QStringLiteral("days"))
        co_await listDays(std::move(invocation), output);
    else
        co_await listAgenda(std::move(invocation), output);
}
