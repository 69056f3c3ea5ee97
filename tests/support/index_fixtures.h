#pragma once

#include "store/index_record.h"

#include <QString>
#include <QStringList>

#include <SQLiteCpp/SQLiteCpp.h>

// Index rows for tests: a record of a kind on 1 May 2024 unless told otherwise.
struct IndexRow
{
    QString id;
    QString title;
    QString type = QStringLiteral("note");
    qint64 createDate = 1000;
    int year = 2024;
    int month = 5;
    int day = 1;
    bool active = true;
};

IndexRecordPtr makeIndexRecord(const IndexRow& row);

// Appends a link from the record to the target, carrying the tags; saves nothing.
KSRecordLinkPtr addTestLink(KSRecord& record, const QString& targetId, const QString& targetType,
                            const QStringList& tags);

// The ids of records or hits, in order.
template<typename List> QStringList idsOf(const List& items)
{
    QStringList ids;
    for (const auto& item : items) {
        if constexpr (requires { item->id(); })
            ids.append(item->id());
        else
            ids.append(item.id);
    }
    return ids;
}

// A separate read-only look at a database file, to check what really reached it.
class DatabaseProbe final
{
public:
    explicit DatabaseProbe(const QString& path);
    int count(const QString& sql);
    QStringList column(const QString& sql);

private:
    SQLite::Database _db;
};
