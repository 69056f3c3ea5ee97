/*
 * Holds what records of every kind share: identity, dates, links, the JSON form and the way
 * changes reach the store. A setter changes the field and calls notifyOnUpdate, which saves after
 * a delay or at once; save() then hands the record to its store. A failed save is kept in
 * UnsavedRecords and retried at growing intervals, while an entry file changed by another program
 * stops saving until keepMine or clearChangedOutside. The delays, the retry switch and the list of
 * records awaiting a timed save are shared by the whole process. Saving needs the record to be
 * held by a std::shared_ptr.
 */
#include "core/records/ks_record.h"

#include "core/app/app_logger.h"
#include "core/app/app_state.h"
#include "core/app/date_time.h"
#include "core/records/meeting_record.h"
#include "core/records/note_record.h"
#include "core/records/org_record.h"
#include "core/records/person_record.h"
#include "core/records/project_record.h"
#include "core/records/stored_form.h"
#include "core/records/task_record.h"
#include "core/records/unsaved_records.h"
#include "core/store/store.h"
#include "core/util/json_errors.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

constexpr std::chrono::milliseconds kDefaultSaveDelay { 2000 };

// Returned by reference so that setSaveDelay changes the value the next timer reads; a timer
// already running keeps its own delay.
std::chrono::milliseconds& saveDelayStorage()
{
    static std::chrono::milliseconds delay = kDefaultSaveDelay;
    return delay;
}

std::chrono::milliseconds& retryDelayStorage()
{
    static std::chrono::milliseconds delay { 1000 };
    return delay;
}

bool& retriesFailedSavesStorage()
{
    static bool retries = true;
    return retries;
}

constexpr std::chrono::milliseconds kLongestRetryDelay { 60000 };

const Logger& recordLogger()
{
    static const Logger logger = getLogger(QStringLiteral("KSRecord"));
    return logger;
}

// A log file that cannot be written must not stop a save.
void logSafely(LogLevel level, const QString& message)
{
    try {
        recordLogger().log(level, message);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "KSRecord: %s (log failed: %s)\n", message.toUtf8().constData(), error.what());
    }
}

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Holds the record until its save has finished; save() reports its own failures.
QCoro::Task<void> runDetachedSave(KSRecordPtr record)
{
    co_await record->save();
}

// Records whose timed save has not run yet, so that the program can save them before it ends.
std::vector<std::weak_ptr<KSRecord>>& recordsAwaitingTimedSave()
{
    // Weak pointers, so this list keeps no record alive; the running timer does that by capturing
    // the record.
    static std::vector<std::weak_ptr<KSRecord>> records;
    return records;
}

// Without an application object there is only the one thread that made the records.
bool isOnUiThread()
{
    const auto* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

} // namespace

KSRecordLink::KSRecordLink()
    : _id(newId())
    , _createDate(date_time::nowMillis())
{ }

void KSRecordLink::addTag(const QString& tag)
{
    if (!_tags.contains(tag))
        _tags.append(tag);
}

OrderedJson KSRecordLink::toMap() const
{
    using stored_form::text;
    OrderedJson tags = OrderedJson::array();
    for (const QString& tag : _tags)
        tags.push_back(text(tag));

    OrderedJson map = OrderedJson::object();
    map["_id"] = text(_id);
    map["_recordId"] = text(_recordId);
    map["_title"] = text(_recordTitle);
    map["_type"] = text(_recordType);
    map["_description"] = text(_description);
    map["_tags"] = std::move(tags);
    map["_createDate"] = _createDate;
    return map;
}

// Fills a fresh link and assigns it at the end, so a failing member leaves this link as it was.
// Repeated tags collapse into one through addTag, and a missing creation date becomes the time of
// loading, set by the fresh link's constructor.
void KSRecordLink::fromMap(const OrderedJson& map)
{
    using namespace stored_form;
    constexpr const char* owner = "a link";
    if (!map.is_object())
        throw RecordFormatError("A link is not a JSON object");

    KSRecordLink loaded;
    loaded._id = requireString(map, "_id", owner);
    loaded._recordId = requireString(map, "_recordId", owner);
    loaded._recordTitle = requireString(map, "_title", owner);
    loaded._recordType = requireString(map, "_type", owner);
    if (auto description = optionalString(map, "_description", owner))
        loaded._description = *description;
    if (const OrderedJson* tags = optionalArray(map, "_tags", owner)) {
        for (const OrderedJson& tag : *tags) {
            if (!tag.is_string())
                fail("_tags", owner, "holds an element that is not a string");
            loaded.addTag(QString::fromStdString(tag.get<std::string>()));
        }
    }
    if (auto createDate = optionalLenientInteger(map, "_createDate", owner))
        loaded._createDate = *createDate;
    *this = std::move(loaded);
}

KSRecord::KSRecord(Origin origin)
{
    if (origin == Origin::New) {
        _id = newId();
        _setCreatedNow();
    } else {
        // The id comes from the stored form, and fromMap decides whether the creation time has to
        // be filled in.
        _creationTimePending = true;
    }
    // A copy made off the UI thread (a rebuild's readers) only becomes an index row; the open
    // store is the UI thread's to change.
    if (isOnUiThread() && AppState::instance().hasStore())
        _homeStore = AppState::instance().store();
}

void KSRecord::_setCreatedNow()
{
    // The clock is read once, so the timestamps and the journal day agree even when a record is
    // made at midnight.
    const auto now = date_time::LocalDateTime::now();
    const QDateTime local = now.toQDateTime();
    _createDate = local.toMSecsSinceEpoch();
    _lastUpdateDate = _createDate;
    const QDate day = local.date();
    _createYear = day.year();
    _createMonth = day.month();
    _createDay = day.day();
}

// A record goes back to the store it was made under, even after another one has been opened. The
// current store is used only when the home store has gone or there never was one.
std::shared_ptr<Store> KSRecord::storeForSaving() const
{
    if (auto home = _homeStore.lock())
        return home;
    return AppState::instance().store();
}

std::shared_ptr<Store> KSRecord::_openStore() const
{
    // Same choice as storeForSaving, but gives null when no store is open, so callers must check
    // the result.
    if (auto home = _homeStore.lock())
        return home;
    return AppState::instance().hasStore() ? AppState::instance().store() : nullptr;
}

// Locking the two weak pointers would give null for both once the stores are closed and make
// records of different sets look alike. Two records made without a store count as the same set.
bool KSRecord::isOfSameSetAs(const KSRecord& other) const
{
    // By owner, so that it holds after the stores have gone.
    return !_homeStore.owner_before(other._homeStore) && !other._homeStore.owner_before(_homeStore);
}

KSRecord::~KSRecord() = default;

void KSRecord::setTitle(const QString& title)
{
    // An empty title is replaced, so the title is never left empty here. A save is requested even
    // when the title stays the same; change listeners are told only of a real difference.
    const QString previous = std::exchange(_title, title.isEmpty() ? QStringLiteral("Untitled") : title);
    if (!suppressUpdates)
        notifyOnUpdate();
    if (_title != previous)
        notifyChangeListeners();
}

void KSRecord::setActive(bool active)
{
    const bool previous = std::exchange(_active, active);
    if (!suppressUpdates)
        notifyOnUpdate();
    if (_active != previous)
        notifyChangeListeners();
}

// Moves the record to another day without touching _createDate. Unlike setTitle it requests no
// save itself.
void KSRecord::setJournalDay(int year, int month, int day)
{
    const bool changed = year != _createYear || month != _createMonth || day != _createDay;
    _createYear = year;
    _createMonth = month;
    _createDay = day;
    if (changed)
        notifyChangeListeners();
}

QString KSRecord::className() const
{
    return QStringLiteral("KSRecord");
}

QString KSRecord::toJson() const
{
    return prettyText(storedMap());
}

OrderedJson KSRecord::storedMap() const
{
    return toMap();
}

OrderedJson KSRecord::toMap() const
{
    using stored_form::text;
    OrderedJson links = OrderedJson::array();
    for (const KSRecordLinkPtr& link : _links)
        links.push_back(link->toMap());

    OrderedJson map = OrderedJson::object();
    map["_id"] = text(_id);
    map["_title"] = text(_title);
    map["_type"] = text(_type);
    map["_path"] = text(_path);
    map["_createDate"] = _createDate;
    map["_lastUpdateDate"] = _lastUpdateDate;
    map["_createYear"] = _createYear;
    map["_createMonth"] = _createMonth;
    map["_createDay"] = _createDay;
    // Written as a number because fromMap takes only a number equal to 1 as active.
    map["_active"] = _active ? 1 : 0;
    map["_links"] = std::move(links);
    return map;
}

void KSRecord::fromMap(const OrderedJson& map)
{
    using namespace stored_form;
    if (!map.is_object())
        throw RecordFormatError("The stored form is not a JSON object");

    // Read everything first so that a failing load leaves the record as it was.
    QString id = requireString(map, "_id");
    QString title = requireString(map, "_title");
    QString type = requireString(map, "_type");
    QString path = requireString(map, "_path");
    const auto createDate = optionalLenientInteger(map, "_createDate");
    const auto lastUpdateDate = optionalLenientInteger(map, "_lastUpdateDate");
    const auto createYear = optionalLenientInt(map, "_createYear");
    const auto createMonth = optionalLenientInt(map, "_createMonth");
    const auto createDay = optionalLenientInt(map, "_createDay");

    std::optional<bool> active;
    if (const auto it = map.find("_active"); it != map.end())
        active = it->is_number() && *it == 1;

    // Keeps a missing member apart from an empty array: without "_links" the record keeps the
    // links it has, while an empty array clears them.
    std::optional<QList<KSRecordLinkPtr>> links;
    if (const OrderedJson* stored = optionalArray(map, "_links")) {
        links.emplace();
        for (const OrderedJson& element : *stored) {
            auto link = std::make_shared<KSRecordLink>();
            link->fromMap(requireObjectElement(element, "_links"));
            links->append(std::move(link));
        }
    }

    // On the first load of a stored record, one missing time member is enough to set all five to
    // now; the members that are present then overwrite their part below. With only "_createDay"
    // missing, the day becomes today's and the other four stay as stored. On later loads a missing
    // member keeps the record's current value.
    if (_creationTimePending && !(createDate && lastUpdateDate && createYear && createMonth && createDay))
        _setCreatedNow();
    _creationTimePending = false;
    _id = std::move(id);
    _title = std::move(title);
    _type = std::move(type);
    _path = std::move(path);
    _createDate = createDate.value_or(_createDate);
    _lastUpdateDate = lastUpdateDate.value_or(_lastUpdateDate);
    _createYear = createYear.value_or(_createYear);
    _createMonth = createMonth.value_or(_createMonth);
    _createDay = createDay.value_or(_createDay);
    _active = active.value_or(true);
    if (links)
        _links = std::move(*links);
}

// The first change starts the timer and later ones join it, so the delay runs from the first
// change and steady typing cannot postpone the save. With 2000 ms, changes at 0 and 1500 ms are
// both written at 2000 ms. With skipTimer the save starts at once, and a timer already running
// still fires.
void KSRecord::notifyOnUpdate(bool skipTimer)
{
    const KSRecordPtr self = weak_from_this().lock();
    if (!self)
        throw std::logic_error("A record must be held by a std::shared_ptr to be saved");

    if (skipTimer) {
        runDetachedSave(self);
        return;
    }
    if (_savePending)
        return;

    logSafely(LogLevel::Info, QStringLiteral("Timer starting for %1 for object %2").arg(_title, className()));
    // Drops entries of records that are gone or whose timed save has started, so the list does not
    // grow with every edit. It must run before _savePending is set: this record's own older entry
    // still reads false here and is removed, which keeps the record listed once.
    std::erase_if(recordsAwaitingTimedSave(), [](const std::weak_ptr<KSRecord>& awaiting) {
        const auto record = awaiting.lock();
        return !record || !record->_savePending;
    });
    _savePending = true;
    recordsAwaitingTimedSave().push_back(self);
    // Nothing cancels the timer: the save of a record that has left the screen still happens.
    // The pending save also keeps the record's store open, so it lands in the record's own set.
    QTimer::singleShot(saveDelay(), [self, store = _homeStore.lock()] {
        // Already written by savePendingNow.
        if (!self->_savePending)
            return;
        // Cleared before the save starts, so a change made while the store is working starts a new
        // timer instead of being taken for part of this save.
        self->_savePending = false;
        runDetachedSave(self);
    });
}

// Writes what is waiting without waiting for the timers, one record after another, and finishes
// when the last save has.
QCoro::Task<void> KSRecord::savePendingNow()
{
    // Failed saves first: their retry timers will not fire either. A record also waiting for its
    // timed save is written once, below.
    for (const KSRecordPtr& record : UnsavedRecords::instance().records()) {
        if (record->isUnsaved() && !record->_savePending && record->_failedInOpenSet())
            co_await record->save();
    }
    // The list is emptied before the loop because other code can run during co_await and add
    // records to it, which would invalidate the iteration.
    const auto awaiting = std::exchange(recordsAwaitingTimedSave(), {});
    for (const auto& weakRecord : awaiting) {
        const KSRecordPtr record = weakRecord.lock();
        if (!record || !record->_savePending)
            continue;
        // Tells the record's timer, which still fires if the program goes on, that there is
        // nothing left to do.
        record->_savePending = false;
        co_await record->save();
    }
}

// A failure of the store does not reach the caller as an exception: it is logged and, where
// possible, retried. A caller that must know the outcome has to look at the record's state
// afterwards.
QCoro::Task<void> KSRecord::save()
{
    // Keeps the record alive while the store works.
    const KSRecordPtr self = weak_from_this().lock();

    // Set before the store is called, so the written form carries the time of this save.
    _lastUpdateDate = date_time::nowMillis();
    if (const QString refusal = saveRefusal(); !refusal.isEmpty()) {
        logSafely(LogLevel::Info, refusal);
        co_return;
    }

    // Another program's version of the file stays until the user chooses (keepMine or a reload).
    if (_changedOutside)
        co_return;
    QString failure;
    try {
        // A record that is not storable skips the store but still goes on to tell its listeners
        // below.
        if (isStorable()) {
            if (!self)
                throw std::logic_error("the record is not held by a std::shared_ptr");
            co_await storeForSaving()->storeRecord(self);
        }
    } catch (const EntryFileChangedError& changed) {
        // Kept apart from other failures, because no retry is wanted: the mark set here makes
        // every later save return early until it is cleared.
        logSafely(LogLevel::Warning,
                  QStringLiteral("Record %1 was not saved: %2. Its changes are kept until you choose which "
                                 "version to keep.")
                      .arg(_title, QString::fromUtf8(changed.what())));
        markChangedOutside();
        co_return;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    // Tests for null rather than empty, so an exception with an empty message still counts as a
    // failure.
    if (!failure.isNull()) {
        // A retry needs a shared pointer to keep the record alive; without one the failure can
        // only be logged.
        if (self)
            _saveFailed(self, failure);
        else
            logSafely(LogLevel::Error, QStringLiteral("Failed to save record %1: %2").arg(_title, failure));
        co_return;
    }

    logSafely(LogLevel::Info, QStringLiteral("Storing record: ") + _title);
    _saveSucceeded();
    if (isStorable())
        setHasUnreadableCharacters(false);
    // The record is already stored at this point, so a listener that throws is logged and does not
    // turn the save into a failed one.
    try {
        notifyListeners();
    } catch (const std::exception& error) {
        logSafely(LogLevel::Error,
                  QStringLiteral("A listener of record %1 failed: %2")
                      .arg(_title, QString::fromUtf8(error.what())));
    }
}

// Counts the failure, keeps the record in UnsavedRecords, notes the store it failed in and
// schedules the next attempt. With retries switched off it only logs.
void KSRecord::_saveFailed(const KSRecordPtr& self, const QString& failure)
{
    if (!retriesFailedSaves()) {
        // Nobody is left to retry: say so instead of promising it.
        logSafely(LogLevel::Error,
                  QStringLiteral("The change was not saved: record %1 (%2) could not be written: %3")
                      .arg(_title, _id, failure));
        return;
    }
    ++_failedSaves;
    // Only the first failure reaches the banner; the retries would repeat it every few seconds.
    if (_failedSaves == 1)
        logSafely(
            LogLevel::Error,
            QStringLiteral("Failed to save record %1: %2. The changes are kept and saved again shortly.")
                .arg(_title, failure));
    else
        logSafely(LogLevel::Warning,
                  QStringLiteral("Failed to save record %1 again: %2").arg(_title, failure));
    UnsavedRecords::instance().add(self);
    // Remembered so that a retry can tell whether the set has been closed or replaced in the
    // meantime.
    _failedIn = _openStore();
    if (_failedSaves == 1)
        _saveStateListeners.notify();

    // The wait doubles with each failure: with a base of 1000 ms it is 1, 2, 4, 8, 16 and 32
    // seconds, and the seventh, 64 seconds, is cut to 60. Limiting the exponent to 16 keeps the
    // shift from overflowing after many failures.
    auto delay = retryDelay() * (1LL << std::min(_failedSaves - 1, 16));
    delay = std::min<std::chrono::milliseconds>(delay, kLongestRetryDelay);
    // The retry goes to the set the save failed in, and only while that set is still open.
    QTimer::singleShot(delay, [self, attempt = _failedSaves] {
        // A later save has already run, or the record was given up (UnsavedRecords::clear).
        if (self->_failedSaves != attempt || UnsavedRecords::instance().find(self->id()) != self)
            return;
        if (!self->_failedInOpenSet()) {
            UnsavedRecords::instance().remove(self->id());
            return;
        }
        runDetachedSave(self);
    });
}

bool KSRecord::_failedInOpenSet() const
{
    const auto store = _failedIn.lock();
    // The null check matters when no store is open: two null pointers would compare equal and the
    // set would seem to be open still.
    return store && store == _openStore();
}

void KSRecord::_saveSucceeded()
{
    // Without an earlier failure the save state has not changed, so its listeners are not called
    // on ordinary saves.
    if (_failedSaves == 0)
        return;
    logSafely(LogLevel::Info,
              QStringLiteral("Record %1 saved after %2 failed attempts").arg(_title).arg(_failedSaves));
    _failedSaves = 0;
    // Compares the object and not just the id, because another object with the same id may be the
    // one kept as unsaved, and its changes are not written by this save.
    if (UnsavedRecords::instance().find(_id).get() == this)
        UnsavedRecords::instance().remove(_id);
    _saveStateListeners.notify();
}

// Lets the user's version win over the one in the file. The file's present state is noted first,
// and the mark must be cleared before save(), which returns without writing while it is set.
QCoro::Task<void> KSRecord::keepMine()
{
    const KSRecordPtr self = weak_from_this().lock();
    if (auto store = _openStore())
        setEntryFileState(FileState::of(store->entryFilePath(*this)));
    clearChangedOutside();
    co_await save();
}

void KSRecord::markChangedOutside()
{
    // Listeners hear of a change of state only, so marking twice notifies once.
    if (_changedOutside)
        return;
    _changedOutside = true;
    _saveStateListeners.notify();
}

void KSRecord::clearChangedOutside()
{
    if (!_changedOutside)
        return;
    _changedOutside = false;
    _saveStateListeners.notify();
}

void KSRecord::setHasUnreadableCharacters(bool unreadable)
{
    if (_hasUnreadableCharacters == unreadable)
        return;
    _hasUnreadableCharacters = unreadable;
    _saveStateListeners.notify();
}

Subscription KSRecord::addSaveStateListener(std::function<void()> listener)
{
    return _saveStateListeners.add(std::move(listener));
}

std::chrono::milliseconds KSRecord::retryDelay()
{
    return retryDelayStorage();
}

void KSRecord::setRetryDelay(std::chrono::milliseconds delay)
{
    retryDelayStorage() = delay;
}

bool KSRecord::retriesFailedSaves()
{
    return retriesFailedSavesStorage();
}

// Once set to false, a save that fails is reported as lost and neither kept in UnsavedRecords nor
// scheduled again.
void KSRecord::setRetriesFailedSaves(bool retries)
{
    retriesFailedSavesStorage() = retries;
}

// Link changes are saved at once instead of after the delay. The link must not be null, since
// toMap and the searches dereference it. An existing link to the same record stays; setLink is the
// one that replaces it.
void KSRecord::addLink(KSRecordLinkPtr link)
{
    _links.append(std::move(link));
    if (!suppressUpdates)
        notifyOnUpdate(true);
    notifyChangeListeners();
}

// Removes every link to that record. A save is requested even when none matched, but change
// listeners are told only when something was removed.
void KSRecord::removeLink(const QString& recordId)
{
    const qsizetype removed
        = _links.removeIf([&recordId](const KSRecordLinkPtr& link) { return link->_recordId == recordId; });
    if (!suppressUpdates)
        notifyOnUpdate(true);
    if (removed > 0)
        notifyChangeListeners();
}

void KSRecord::setLink(KSRecordLinkPtr link)
{
    // Copied before the link is moved into the list, since the comparison below needs the id.
    // Afterwards exactly one link to that record is left, at the end of the list.
    const QString recordId = link->_recordId;
    _links.removeIf([&recordId](const KSRecordLinkPtr& held) { return held->_recordId == recordId; });
    _links.append(std::move(link));
    if (!suppressUpdates)
        notifyOnUpdate(true);
    notifyChangeListeners();
}

// Swaps the whole list with a single save and a single notification, where separate calls of
// addLink would cause one of each per link.
void KSRecord::replaceLinks(QList<KSRecordLinkPtr> links)
{
    _links = std::move(links);
    if (!suppressUpdates)
        notifyOnUpdate(true);
    notifyChangeListeners();
}

// The links are shared with the record, not copied: changing one changes the record's own link,
// without a save or a notification.
QList<KSRecordLinkPtr> KSRecord::getLinksByTag(const QString& tag) const
{
    QList<KSRecordLinkPtr> found;
    for (const KSRecordLinkPtr& link : _links) {
        if (link->_tags.contains(tag))
            found.append(link);
    }
    return found;
}

KSRecordLinkPtr KSRecord::getLinkByTag(const QString& tag) const
{
    for (const KSRecordLinkPtr& link : _links) {
        if (link->_tags.contains(tag))
            return link;
    }
    // Without a match the caller gets a new link that does not belong to the record, so the result
    // cannot be tested for null to see whether one was found, and changes to it are not stored
    // unless it is added.
    return std::make_shared<KSRecordLink>();
}

namespace {

template<typename Kind, typename Stored> KSRecordPtr loadKind(const Stored& json)
{
    // Built with Origin::Stored so that no new id or creation time is made up before the form is
    // read, and through make_shared because saving relies on weak_from_this.
    auto record = std::make_shared<Kind>(KSRecord::Origin::Stored);
    record->fromJson(json);
    return record;
}

} // namespace

namespace {

// Calls make with the record class of the kind key; null for any other key.
template<typename Make> KSRecordPtr forKind(const QString& kind, Make make)
{
    if (kind == RecordKind::Person)
        return make(std::type_identity<Person> {});
    if (kind == RecordKind::Note)
        return make(std::type_identity<Note> {});
    if (kind == RecordKind::Org)
        return make(std::type_identity<Organization> {});
    if (kind == RecordKind::Meeting)
        return make(std::type_identity<Meeting> {});
    if (kind == RecordKind::Task)
        return make(std::type_identity<Task> {});
    if (kind == RecordKind::Project)
        return make(std::type_identity<Project> {});
    return nullptr;
}

} // namespace

// The class follows the kind argument and not the "_type" in the form, and an unknown kind gives
// null, which the caller must check. A form that cannot be read throws.
KSRecordPtr KSRecord::getRecord(const QString& json, const QString& kind)
{
    return forKind(kind, [&](auto kindClass) -> KSRecordPtr {
        return loadKind<typename decltype(kindClass)::type>(json);
    });
}

KSRecordPtr KSRecord::getRecord(const OrderedJson& map, const QString& kind)
{
    return forKind(kind, [&](auto kindClass) -> KSRecordPtr {
        return loadKind<typename decltype(kindClass)::type>(map);
    });
}

// Gives null for an unknown kind, as getRecord does.
KSRecordPtr KSRecord::newRecord(const QString& kind)
{
    return forKind(kind, [](auto kindClass) -> KSRecordPtr {
        return std::make_shared<typename decltype(kindClass)::type>();
    });
}

// These listeners are told by save() after it succeeds; for changes in memory, saved or not, use
// addChangeListener.
Subscription KSRecord::addListener(std::function<void()> listener)
{
    return _listeners.add(std::move(listener));
}

void KSRecord::notifyListeners() const
{
    _listeners.notify();
}

Subscription KSRecord::addChangeListener(std::function<void()> listener)
{
    return _changeListeners.add(std::move(listener));
}

void KSRecord::notifyChangeListeners() const
{
    _changeListeners.notify();
}

void KSRecord::reloadFrom(const QString& storedForm)
{
    // Loaded whole into a new object first, so that a damaged form changes nothing here.
    const KSRecordPtr loaded = getRecord(storedForm, _type);
    if (!loaded)
        throw RecordFormatError(
            QStringLiteral("no record class for the kind \"%1\"").arg(_type).toStdString());
    // A form of another record must not overwrite this one. Both members are compared because
    // getRecord chose the class by this record's type without looking at the form's.
    if (loaded->id() != _id || loaded->type() != _type)
        throw RecordFormatError(QStringLiteral("it holds the %1 record %2 instead of the %3 record %4")
                                    .arg(loaded->type(), loaded->id(), _type, _id)
                                    .toStdString());
    // No save is requested after this, since the values come from the stored form.
    takeStoredFields(*loaded);
    notifyChangeListeners();
}

// Moves the title, path and links out of the loaded record, which should not be used afterwards.
// The id and type are not taken, because reloadFrom has already found them equal.
void KSRecord::takeStoredFields(KSRecord& loaded)
{
    _title = std::move(loaded._title);
    _path = std::move(loaded._path);
    _createDate = loaded._createDate;
    _lastUpdateDate = loaded._lastUpdateDate;
    _createYear = loaded._createYear;
    _createMonth = loaded._createMonth;
    _createDay = loaded._createDay;
    _active = loaded._active;
    _links = std::move(loaded._links);
}

std::chrono::milliseconds KSRecord::saveDelay()
{
    return saveDelayStorage();
}

// Applies to every record in the process from the next timer on.
void KSRecord::setSaveDelay(std::chrono::milliseconds delay)
{
    saveDelayStorage() = delay;
}

OrderedJson KSRecord::parseObject(const QString& json)
{
    return parseUtf8Object(json.toStdString());
}

OrderedJson KSRecord::parseUtf8Object(std::string_view json)
{
    OrderedJson map;
    try {
        map = OrderedJson::parse(json);
    } catch (const nlohmann::json::exception& error) {
        // Turned into RecordFormatError so that callers handle bad syntax and wrong members as one
        // kind of error.
        throw RecordFormatError(
            QStringLiteral("The stored form is not valid JSON: %1").arg(json_errors::describe(error)).toStdString());
    }
    // Text such as [] or 3 is valid JSON and passes the parser, but has no members to read.
    if (!map.is_object())
        throw RecordFormatError("The stored form is not a JSON object");
    return map;
}

QString KSRecord::prettyText(const OrderedJson& map)
{
    // Indents by two spaces and keeps the members in the order the map gives them. dump throws
    // when a string is not valid UTF-8.
    return QString::fromStdString(map.dump(2));
}
