#pragma once

#include "core/app/listeners.h"
#include "core/sync/file_state.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string_view>

using OrderedJson = nlohmann::ordered_json;

// Raised when a stored form cannot be loaded; the message names the member that is wrong.
class RecordFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Record kind keys and link tags used across the program.
namespace RecordKind {
inline const QString Note = QStringLiteral("note");
inline const QString Task = QStringLiteral("task");
inline const QString Meeting = QStringLiteral("meeting");
inline const QString Project = QStringLiteral("project");
inline const QString Person = QStringLiteral("person");
inline const QString Org = QStringLiteral("org");
} // namespace RecordKind

namespace LinkTag {
inline const QString Attendee = QStringLiteral("Attendee");
inline const QString Member = QStringLiteral("Member");
inline const QString Manager = QStringLiteral("Manager");
inline const QString ParentOrg = QStringLiteral("Parent Org");
inline const QString MeetingTask = QStringLiteral("MeetingTask");
inline const QString ProjectTask = QStringLiteral("ProjectTask");
inline const QString Link = QStringLiteral("Link");
} // namespace LinkTag

// One link from the record that holds it (the source) to another record (the target).
class KSRecordLink final
{
public:
    KSRecordLink();

    QString _id;
    QString _recordId;
    QString _recordTitle;
    QString _recordType;
    QString _description;
    QStringList _tags;
    qint64 _createDate;

    // Appends the tag unless an equal one is already there.
    void addTag(const QString& tag);
    OrderedJson toMap() const;
    // Throws RecordFormatError naming the member that is missing or of the wrong type.
    void fromMap(const OrderedJson& map);
};

using KSRecordLinkPtr = std::shared_ptr<KSRecordLink>;

class KSRecord;
class Store;
using KSRecordPtr = std::shared_ptr<KSRecord>;

// The common base of every record. Records live in std::shared_ptr (create them with
// std::make_shared): a pending save holds a reference so the record outlives it. UI thread only.
class KSRecord : public std::enable_shared_from_this<KSRecord>
{
public:
    // A new record gets a fresh id and the current time; one about to be read from its stored form
    // gets them only if the stored form lacks them (reading a long list must not ask the clock and
    // the time zone once per record).
    enum class Origin {
        New,
        Stored,
    };

    explicit KSRecord(Origin origin = Origin::New);
    KSRecord(const KSRecord&) = delete;
    KSRecord& operator=(const KSRecord&) = delete;
    virtual ~KSRecord();

    const QString& id() const { return _id; }
    const QString& type() const { return _type; }
    const QString& title() const { return _title; }
    const QString& path() const { return _path; }
    bool active() const { return _active; }
    const QList<KSRecordLinkPtr>& links() const { return _links; }
    qint64 createDate() const { return _createDate; }
    qint64 lastUpdateDate() const { return _lastUpdateDate; }
    int createYear() const { return _createYear; }
    int createMonth() const { return _createMonth; }
    int createDay() const { return _createDay; }

    // An empty title is stored as "Untitled". Starts the timed save unless updates are suppressed.
    void setTitle(const QString& title);
    void setActive(bool active);
    // Sets the journal day of a record that has not been saved yet; does not save.
    void setJournalDay(int year, int month, int day);
    // Only the index rebuild sets the path, on index copies.
    void setPath(const QString& path) { _path = path; }

    bool suppressUpdates = false;

    // The entry file as it was when the record was read from it or last written to it; absent for a
    // record never written. A save refuses to replace a file that is no longer this one.
    const std::optional<FileState>& entryFileState() const { return _entryFileState; }
    void setEntryFileState(std::optional<FileState> state) { _entryFileState = state; }

    // Class name used in log lines, such as "Task".
    virtual QString className() const;
    // The whole stored form as two-space pretty JSON text.
    virtual QString toJson() const;
    // The stored form as a JSON object, the members in their stored order; toJson() is its text.
    virtual OrderedJson storedMap() const;
    // Whether save() hands the record to the store (the six kinds do; index copies do not).
    virtual bool isStorable() const { return false; }
    // Whether the record may be written now; a person without both names may not.
    virtual bool canBeSaved() const { return saveRefusal().isEmpty(); }
    // Why the record may not be written now (logged by save), or empty when it may.
    virtual QString saveRefusal() const { return {}; }

    OrderedJson toMap() const;
    // Throws RecordFormatError naming the member that is wrong.
    void fromMap(const OrderedJson& map);

    // Asks for a save: at once with skipTimer, otherwise saveDelay() after the first change of a burst.
    // The record must be held by a std::shared_ptr (std::logic_error otherwise).
    void notifyOnUpdate(bool skipTimer = false);
    // Writes the record through the current store, then tells the listeners. Never throws: a failure
    // is logged at error level, the listeners are not told, and the record keeps its changes: it
    // joins UnsavedRecords and is saved again after a growing delay until a save succeeds.
    QCoro::Task<void> save();
    // Whether the last save failed and no save has succeeded since.
    bool isUnsaved() const { return _failedSaves > 0; }
    // Whether the last save found the entry file changed or removed by another program and wrote
    // nothing: the record keeps its changes, unsaved, until keepMine() or a reload.
    bool isChangedOutside() const { return _changedOutside; }
    // Saves the record over the other program's version of its file (or writes the removed file again).
    QCoro::Task<void> keepMine();
    // The record now holds its file's current version; saves go ahead again.
    void clearChangedOutside();
    // Another program changed the entry file while the record holds changes of its own: saves wait
    // for the user's choice.
    void markChangedOutside();
    // The store of the record set the record was made or loaded in, while it is open; otherwise
    // the current one. A save that is due after a switch of record set still goes to the
    // record's own set.
    std::shared_ptr<Store> storeForSaving() const;
    bool savePending() const { return _savePending; }
    // Whether both records were made or loaded while the same store was open (the same record set).
    bool isOfSameSetAs(const KSRecord& other) const;
    // Saves at once every record whose timed save has not run yet (their timers then do nothing),
    // and tries once more every record whose save failed and waits for its retry: for the end of
    // the program, when the timers would never fire.
    static QCoro::Task<void> savePendingNow();

    void addLink(KSRecordLinkPtr link);
    void removeLink(const QString& recordId);
    void setLink(KSRecordLinkPtr link);
    // Replaces the whole list of links (the rules in link_rules build it) and saves at once.
    void replaceLinks(QList<KSRecordLinkPtr> links);
    QList<KSRecordLinkPtr> getLinksByTag(const QString& tag) const;
    // The first link carrying the tag, or a new empty link (empty _recordId) that is not added.
    KSRecordLinkPtr getLinkByTag(const QString& tag) const;

    // A new record of the kind, filled from its stored form; null for an unknown kind key.
    // Throws RecordFormatError when the text cannot be loaded.
    static KSRecordPtr getRecord(const QString& json, const QString& kind);
    // The same from the stored form already parsed.
    static KSRecordPtr getRecord(const OrderedJson& map, const QString& kind);
    // A new record of the kind with its defaults; null for an unknown kind key.
    static KSRecordPtr newRecord(const QString& kind);

    // Replaces every field in place by those of the stored form, which must hold this record (the
    // same id and kind), as a fresh load of it would have them, then tells the change listeners.
    // Asks for no save. Throws RecordFormatError, leaving the record as it was, when the text
    // cannot be loaded or holds another record.
    void reloadFrom(const QString& storedForm);

    // Called after every successful save.
    [[nodiscard]] Subscription addListener(std::function<void()> listener);
    void notifyListeners() const;
    // Called whenever a setter changes the record, before any save, and after reloadFrom: every view
    // of the record shows the change at once.
    [[nodiscard]] Subscription addChangeListener(std::function<void()> listener);
    // Whether the entry file the record was read from holds bytes that are not UTF-8: they show as
    // U+FFFD, and the next save writes that character in their place. A save clears it.
    bool hasUnreadableCharacters() const { return _hasUnreadableCharacters; }
    void setHasUnreadableCharacters(bool unreadable);
    // Called when isUnsaved(), isChangedOutside() or hasUnreadableCharacters() changes.
    [[nodiscard]] Subscription addSaveStateListener(std::function<void()> listener);

    static std::chrono::milliseconds saveDelay();
    // The product uses 2 seconds; tests may shorten it.
    static void setSaveDelay(std::chrono::milliseconds delay);
    // The wait before the first retry of a failed save; it doubles with each failure, up to a minute.
    static std::chrono::milliseconds retryDelay();
    static void setRetryDelay(std::chrono::milliseconds delay);
    // Whether a failed save is kept and retried (the app) or given up with a message saying so (a
    // program that ends after its one save, such as the command line). On by default.
    static bool retriesFailedSaves();
    static void setRetriesFailedSaves(bool retries);

    // Decodes a stored form text into an object; throws RecordFormatError when it is not one.
    static OrderedJson parseObject(const QString& json);
    static OrderedJson parseUtf8Object(std::string_view json);

protected:
    static QString prettyText(const OrderedJson& map);

    // Stores the value in the field; tells the change listeners when it differs, then asks for the
    // timed save unless updates are suppressed.
    template<typename Value> void updateField(Value& field, const Value& value)
    {
        const bool changed = field != value;
        field = value;
        if (!suppressUpdates)
            notifyOnUpdate();
        if (changed)
            notifyChangeListeners();
    }
    void notifyChangeListeners() const;
    // Takes the stored fields of a record of the same kind freshly loaded (reloadFrom); a kind adds
    // its own fields to the common ones.
    virtual void takeStoredFields(KSRecord& loaded);

    QString _id;
    QString _title;
    QString _type;
    QString _path;
    qint64 _createDate = 0;
    qint64 _lastUpdateDate = 0;
    int _createYear = 0;
    int _createMonth = 0;
    int _createDay = 0;
    bool _active = true;
    QList<KSRecordLinkPtr> _links;

private:
    std::optional<FileState> _entryFileState;
    void _setCreatedNow();
    void _saveFailed(const KSRecordPtr& self, const QString& failure);
    void _saveSucceeded();
    // As storeForSaving, or null when no store is open.
    std::shared_ptr<Store> _openStore() const;
    bool _failedInOpenSet() const;

    bool _creationTimePending = false;
    bool _savePending = false;
    bool _changedOutside = false;
    bool _hasUnreadableCharacters = false;
    int _failedSaves = 0;
    std::weak_ptr<Store> _homeStore;
    // The set the last failed save was meant for: a retry goes there, and only while it is open.
    std::weak_ptr<Store> _failedIn;
    ListenerList<> _listeners;
    ListenerList<> _saveStateListeners;
    ListenerList<> _changeListeners;
};
