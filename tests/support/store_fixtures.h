#pragma once

#include "core/store/index_record.h"
#include "core/store/store.h"
#include "core/util/wait.h"
#include "support/temp_config.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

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

// A new record of the kind with a title and journal day; it never saves by itself.
template<typename Kind>
std::shared_ptr<Kind> makeRecord(const QString& title, const QDate& day = QDate(2024, 5, 1))
{
    auto record = std::make_shared<Kind>();
    record->suppressUpdates = true;
    record->setTitle(title);
    record->setJournalDay(day.year(), day.month(), day.day());
    return record;
}

// A person with both names, built from its stored form so that no save is scheduled.
KSRecordPtr makePerson(const QString& firstName, const QString& lastName);

// Replaces the clock: each reading is one millisecond after the previous one. Restores it when gone.
class SteppingClock final
{
public:
    explicit SteppingClock(qint64 startMillis = 1714550400000);
    ~SteppingClock();
    SteppingClock(const SteppingClock&) = delete;
    SteppingClock& operator=(const SteppingClock&) = delete;
};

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

// An open store on the current record set of a temporary configuration, made current in AppState,
// with a clock that steps by one millisecond per reading.
class StoreFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Saves a new record of the kind through the store.
    template<typename Kind>
    std::shared_ptr<Kind> save(const QString& title, const QDate& day = QDate(2024, 5, 1), bool active = true)
    {
        auto record = makeRecord<Kind>(title, day);
        record->setActive(active);
        waitForTask(store->storeRecord(record));
        return record;
    }
    // Lets go of the store and waits until its index database is closed on the worker, so the test
    // can change the files without racing the last checkpoint.
    void closeStore();
    // The entry file of a record, as the store builds its path.
    QString entryPath(const KSRecord& record) const;
    int entryFileCount() const;
    QString databasePath() const;

    TempConfig config;
    SteppingClock clock;
    QString setPath;
    StorePtr store;
};
