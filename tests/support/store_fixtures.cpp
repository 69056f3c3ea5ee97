/*
 * Builds records, links and a predictable clock for tests, and runs a real store on a temporary
 * configuration. The fixture's config member exists before SetUp, which clears AppState, opens a
 * store at the current record set's path and waits for its init. Tests can then act through the
 * store and check the outcome from outside it, by entry files or by a DatabaseProbe on
 * databasePath().
 */
#include "support/store_fixtures.h"

#include "core/app/app_config.h"
#include "core/app/app_state.h"
#include "core/app/date_time.h"
#include "core/records/person_record.h"
#include "core/store/db_worker.h"

#include <QDir>
#include <QDirIterator>

#include <future>
#include <memory>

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
    // The old setting is restored, so a record that was already suppressed stays so.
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

KSRecordPtr makePerson(const QString& firstName, const QString& lastName)
{
    auto map = std::make_shared<Person>()->toMap();
    map["_title"] = (lastName + QStringLiteral(", ") + firstName).toStdString();
    // The blanks come first because the list includes both names; the real ones are written over
    // them below.
    for (const char* key : { "firstName", "lastName", "middleName", "workTitle", "company", "email",
                             "workPhone", "mobilePhone", "website", "birthday", "notes" })
        map[key] = "";
    map["firstName"] = firstName.toStdString();
    map["lastName"] = lastName.toStdString();
    auto person = KSRecord::getRecord(QString::fromStdString(map.dump()), RecordKind::Person);
    person->suppressUpdates = true;
    return person;
}

SteppingClock::SteppingClock(qint64 startMillis)
{
    auto micros = std::make_shared<qint64>(startMillis * 1000);
    // The counter is in microseconds and moves before it is returned, so a start of 1000 ms first
    // reads as 1001 ms. The shared pointer keeps it alive after the constructor ends.
    date_time::setClock([micros] { return *micros += 1000; });
}

SteppingClock::~SteppingClock()
{
    date_time::setClock({});
}

void StoreFixture::SetUp()
{
    AppState::instance().reset();
    setPath = AppConfig::currentRecordSet().path;
    store = std::make_shared<Store>(setPath);
    AppState::instance().setStore(store);
    waitForTask(store->init());
}

void StoreFixture::TearDown()
{
    // The store member goes later: members are destroyed in reverse order, so it is released
    // before config deletes the directory.
    AppState::instance().reset();
}

void StoreFixture::closeStore()
{
    // Both references must go, or the store would live on with its database open.
    store.reset();
    AppState::instance().reset();
    std::promise<void> closed;
    // An empty job queued behind the earlier ones; once it has run, the worker is past them.
    DbWorker::instance().post([&closed] { closed.set_value(); });
    closed.get_future().wait();
}

QString StoreFixture::entryPath(const KSRecord& record) const
{
    return QDir::cleanPath(setPath + "/records/" + record.type() + "/" + record.id() + ".dat");
}

int StoreFixture::entryFileCount() const
{
    int count = 0;
    QDirIterator files(setPath, { "*.dat" }, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        ++count;
    }
    return count;
}

QString StoreFixture::databasePath() const
{
    return AppConfig::indexDBDir() + "/" + AppConfig::currentRecordSetId() + ".db";
}
