/*
 * Turns compact test values into index records and links, and reads a database file back over a
 * read-only connection of its own.
 */
#include "support/index_fixtures.h"

IndexRecordPtr makeIndexRecord(const IndexRow& row)
{
    return IndexRecord::fromRow(row.id, QString(), row.title, row.type, row.createDate, row.createDate,
                                row.year, row.month, row.day, row.active);
}

KSRecordLinkPtr addTestLink(KSRecord& record, const QString& targetId, const QString& targetType,
                            const QStringList& tags)
{
    auto link = std::make_shared<KSRecordLink>();
    link->_recordId = targetId;
    link->_recordType = targetType;
    for (const auto& tag : tags)
        link->addTag(tag);
    // The link is added with updates suppressed, and the caller's own setting is put back
    // afterwards, whichever it was.
    const bool suppressed = record.suppressUpdates;
    record.suppressUpdates = true;
    record.addLink(link);
    record.suppressUpdates = suppressed;
    return link;
}

DatabaseProbe::DatabaseProbe(const QString& path)
    : _db(path.toStdString(), SQLite::OPEN_READONLY)
{ }

int DatabaseProbe::count(const QString& sql)
{
    // Reads the first column of the first row, so the query must yield one, as SELECT COUNT(*)
    // does.
    return _db.execAndGet(sql.toStdString()).getInt();
}

QStringList DatabaseProbe::column(const QString& sql)
{
    SQLite::Statement query(_db, sql.toStdString());
    QStringList values;
    while (query.executeStep())
        values.append(QString::fromStdString(query.getColumn(0).getString()));
    return values;
}
