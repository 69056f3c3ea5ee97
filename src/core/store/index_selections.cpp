#include "core/records/agenda_dates.h"
#include "core/store/index.h"
#include "core/store/index_connection.h"
#include "core/store/index_rows.h"

using namespace index_rows;

namespace {

QString jsonArrayOfNumbers(const QList<qint64>& numbers)
{
    QStringList texts;
    texts.reserve(numbers.size());
    for (const qint64 number : numbers)
        texts.append(QString::number(number));
    return QLatin1Char('[') + texts.join(QLatin1Char(',')) + QLatin1Char(']');
}

} // namespace

QCoro::Task<QList<IndexRecordPtr>> Index::getAgendaRecords(QDate day, QString dayKind, QList<qint64> birthdayKeys,
                                                           QStringList ownerTags)
{
    _requireOpen();
    auto job = [connection = _connection, day, dayKind, birthdayKeys, ownerTags] {
        // One list of ids, so each record is looked up once by its key rather than every row tested.
        const QString where = QStringLiteral(
            "_active = 1 AND _id IN ("
            "SELECT id FROM search.agenda_dates WHERE kind IN (?1, ?2) "
            "UNION SELECT id FROM search.agenda_dates WHERE kind = ?3 AND value IN (SELECT value FROM json_each(?4)) "
            "UNION SELECT sourceId FROM search.link_targets WHERE tag IN (SELECT value FROM json_each(?5)) "
            "AND targetId IN (SELECT id FROM search.agenda_dates WHERE kind = ?1) "
            "UNION SELECT _id FROM records WHERE _createYear = ?6 AND _createMonth = ?7 AND _createDay = ?8 "
            "AND _type = ?9)");
        const std::vector<Binding> bindings {
            QString::fromStdString(agenda_dates::kTask),
            QString::fromStdString(agenda_dates::kItem),
            QString::fromStdString(agenda_dates::kBirthday),
            jsonArrayOfNumbers(birthdayKeys),
            jsonArrayOf(ownerTags),
            qint64 { day.year() },
            qint64 { day.month() },
            qint64 { day.day() },
            dayKind,
        };
        return toIndexRecords(selectRows(connection->db(), where, bindings, QStringLiteral("_createDate ASC")));
    };
    co_return co_await _run(std::move(job));
}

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
        std::vector<Binding> bindings { selection.type };
        if (selection.completed) {
            where += QStringLiteral(" AND (_id IN (SELECT id FROM search.completed)) = ?");
            bindings.emplace_back(qint64 { *selection.completed ? 1 : 0 });
        }
        if (!selection.ownerTags.isEmpty()) {
            where += QStringLiteral(" AND _id NOT IN (SELECT link_targets.targetId FROM search.link_targets "
                                    "JOIN records AS owners ON owners._id = link_targets.sourceId "
                                    "WHERE owners._active = 1 AND link_targets.tag IN (SELECT value FROM json_each(?)))");
            bindings.emplace_back(jsonArrayOf(selection.ownerTags));
        }
        if (!selection.titlePattern.isEmpty()) {
            where += QStringLiteral(" AND _title LIKE ?");
            bindings.emplace_back(selection.titlePattern);
        }
        return toIndexRecords(selectRows(connection->db(), where, bindings, QStringLiteral("_createDate ASC")));
    };
    co_return co_await _run(std::move(job));
}
