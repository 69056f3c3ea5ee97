/*
 * Answers the selections behind the agenda, the list pages and the titles of link holders. Each
 * method first checks that the index is open, then packs its arguments by value into a job, hands
 * that to _run and awaits the result. Lists of ids, tags or numbers travel as one JSON text that
 * json_each unpacks in SQL, so the statement stays the same for any length. The queries rely on
 * the agenda_dates, link_targets and completed tables that the record writer fills.
 */
#include "core/records/agenda_dates.h"
#include "core/store/index.h"
#include "core/store/index_connection.h"
#include "core/store/index_rows.h"

using namespace index_rows;

namespace {

QString jsonArrayOfNumbers(const QList<qint64>& numbers)
{
    // The numbers stay unquoted, so 101 and 1231 give "[101,1231]" and json_each yields integers,
    // as the writer stores in agenda_dates. An empty list gives "[]", which matches nothing.
    QStringList texts;
    texts.reserve(numbers.size());
    for (const qint64 number : numbers)
        texts.append(QString::number(number));
    return QLatin1Char('[') + texts.join(QLatin1Char(',')) + QLatin1Char(']');
}

} // namespace

// Gathers three things in one job: dated entries with their record's type and title, the titles of
// the records holding tasks, and the records created on the chosen day. Tasks and items are taken
// whatever their date, while birthdays must match one of the selection's keys.
QCoro::Task<AgendaIndexRows> Index::getAgendaRows(AgendaSelection selection)
{
    _requireOpen();
    auto job = [connection = _connection, selection] {
        SQLite::Database& db = connection->db();
        const QString task = QString::fromStdString(agenda_dates::kTask);
        AgendaIndexRows found;
        // Each of the two halves is looked up through the (kind, value) index.
        SQLite::Statement dated(db,
                                "SELECT a.id, r._type, r._title, a.kind, a.value, a.item, a.title, a.priority, a.born "
                                "FROM search.agenda_dates a JOIN records r ON r._id = a.id "
                                "WHERE a.kind IN (?1, ?2) AND r._active = 1 "
                                "UNION ALL "
                                "SELECT a.id, r._type, r._title, a.kind, a.value, a.item, a.title, a.priority, a.born "
                                "FROM search.agenda_dates a JOIN records r ON r._id = a.id "
                                "WHERE a.kind = ?3 AND a.value IN (SELECT value FROM json_each(?4)) AND r._active = 1");
        // The order follows ?1 to ?4: task, item, birthday, then the birthday keys.
        bindAll(dated, { task, QString::fromStdString(agenda_dates::kItem),
                         QString::fromStdString(agenda_dates::kBirthday), jsonArrayOfNumbers(selection.birthdayKeys) });
        while (dated.executeStep()) {
            // Columns 3 to 8 fill the date in the order of its fields, and columns 0 to 2 describe
            // the record it belongs to. Both halves of the UNION must keep this column order.
            agenda_dates::AgendaDate date { dated.getColumn(3).getString(), dated.getColumn(4).getInt64(),
                                            dated.getColumn(5).getString(), dated.getColumn(6).getString(),
                                            dated.getColumn(7).getInt() != 0, dated.getColumn(8).getString() };
            found.dated.append({ columnText(dated.getColumn(0)), columnText(dated.getColumn(1)),
                                 columnText(dated.getColumn(2)), std::move(date) });
        }

        // From the few due tasks to their holders: the planner would otherwise walk every holder of the kind.
        SQLite::Statement owners(db,
                                 "SELECT l.targetId, r._title FROM search.agenda_dates d "
                                 "CROSS JOIN search.link_targets l ON l.targetId = d.id AND l.tag = ?1 "
                                 "CROSS JOIN records r ON r._id = l.sourceId "
                                 "WHERE d.kind = ?2 AND r._active = 1 AND r._type = ?3 ORDER BY r._createDate");
        // One run for each pair of tag and holder kind. The owners come sorted by creation date
        // within a run, not across runs, and a task with two holders appears twice.
        for (const auto& [tag, holderKind] : selection.ownerLinks) {
            bindAll(owners, { tag, task, holderKind });
            while (owners.executeStep())
                found.taskOwners.append({ columnText(owners.getColumn(0)), columnText(owners.getColumn(1)) });
            // The statement has been stepped to its end and must be reset before the next pair can
            // be bound.
            owners.reset();
        }

        const QDate day = selection.day;
        found.dayRecords = toIndexRecords(selectRows(
            db, QStringLiteral("_createYear = ? AND _createMonth = ? AND _createDay = ? AND _type = ? AND _active = 1"),
            { qint64 { day.year() }, qint64 { day.month() }, qint64 { day.day() }, selection.dayKind },
            QStringLiteral("_createDate ASC")));
        return found;
    };
    co_return co_await _run(std::move(job));
}

// Returns pairs of target id and holder title, oldest holder first. A target with several holders
// gets several pairs, and a holder linking to it under two of the tags appears twice. Targets
// without an active holder of the kind are left out.
QCoro::Task<QList<std::pair<QString, QString>>> Index::getLinkHolderTitles(QStringList targetIds, QStringList tags,
                                                                           QString holderKind)
{
    _requireOpen();
    auto job = [connection = _connection, targetIds, tags, holderKind] {
        SQLite::Statement query(connection->db(),
                                "SELECT link_targets.targetId, records._title FROM search.link_targets "
                                "JOIN records ON records._id = link_targets.sourceId "
                                "WHERE link_targets.targetId IN (SELECT value FROM json_each(?1)) "
                                "AND link_targets.tag IN (SELECT value FROM json_each(?2)) "
                                "AND records._active = 1 AND records._type = ?3 ORDER BY records._createDate");
        bindAll(query, { jsonArrayOf(targetIds), jsonArrayOf(tags), holderKind });
        QList<std::pair<QString, QString>> titles;
        while (query.executeStep())
            titles.append({ columnText(query.getColumn(0)), columnText(query.getColumn(1)) });
        return titles;
    };
    co_return co_await _run(std::move(job));
}

QCoro::Task<QList<IndexRecordPtr>> Index::getListedRecords(ListSelection selection)
{
    _requireOpen();
    if (selection.titlePattern.contains(QChar(0)))
        co_return {};
    auto job = [connection = _connection, selection] {
        // Each condition binds its own value; only the text of the statement grows.
        QString where = QStringLiteral("_type = ? AND _active = 1");
        // The values must be added in the order of their placeholders. With completed false and
        // the owner tag "a", the bindings are the type, 0 and ["a"].
        std::vector<Binding> bindings { selection.type };
        // The IN test yields 1 or 0 and is compared with the wanted flag, so one condition serves
        // both cases: false selects records without a row in search.completed. An absent flag
        // selects both.
        if (selection.completed) {
            where += QStringLiteral(" AND (_id IN (SELECT id FROM search.completed)) = ?");
            bindings.emplace_back(qint64 { *selection.completed ? 1 : 0 });
        }
        // Leaves out records that an active record already links to under one of these tags. The
        // sourceActive copy in link_targets spares a join, and links from archived records do not
        // count.
        if (!selection.ownerTags.isEmpty()) {
            where += QStringLiteral(" AND _id NOT IN (SELECT targetId FROM search.link_targets "
                                    "WHERE sourceActive = 1 AND tag IN (SELECT value FROM json_each(?)))");
            bindings.emplace_back(jsonArrayOf(selection.ownerTags));
        }
        // The pattern is used as given, so the wildcards must already be in it: "%plan%" finds the
        // word anywhere, "plan" only a title that consists of it.
        if (!selection.titlePattern.isEmpty()) {
            where += QStringLiteral(" AND _title LIKE ?");
            bindings.emplace_back(selection.titlePattern);
        }
        return toIndexRecords(selectRows(connection->db(), where, bindings, QStringLiteral("_createDate ASC")));
    };
    co_return co_await _run(std::move(job));
}
