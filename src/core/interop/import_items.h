#pragma once

#include "core/records/ks_record.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <atomic>
#include <memory>

class Store;

enum class ImportAction {
    Created,
    Updated,
    // The record already holds what the item says.
    Skipped,
    Failed,
};

QString importActionName(ImportAction action);

// Asks an import to stop before its next item; what it read or wrote until then stays. Copies share
// one request, so the threads reading a file see it too.
class ImportStop final
{
public:
    void request() { _requested->store(true); }
    bool requested() const { return _requested->load(); }

private:
    std::shared_ptr<std::atomic<bool>> _requested = std::make_shared<std::atomic<bool>>(false);
};

// What became of one item of an imported file (a card, an event, a to-do), or of a record made or
// joined for one.
struct ImportItem
{
    QString id; // empty when no record could be named
    QString kind; // empty for an item that could not be read
    QString title;
    ImportAction action = ImportAction::Failed;
    QString reason; // why it failed or was skipped
    int line = 0; // of the item in its file
};

// The rules every import follows, whatever the file format.
namespace import_items {

ImportItem failed(QString reason, int line, QString title = {}, QString kind = {});
// The reason prefixed with the line it concerns, when it is known.
QString atLine(int line, const QString& reason);

// The record id of an item: from its UID, or from the file and its title when it has none, so that
// the same item gives the same id at every import.
QString recordIdFor(const QString& uid, const QString& filePath, const QString& title);

// The stored form of a new record of the kind, every member present (a person's names empty).
OrderedJson newStoredForm(const QString& kind);

// A record of the kind made from its stored form, that saves only when told to.
KSRecordPtr recordOf(const OrderedJson& form, const QString& kind);

// What an item changes, and the record to write for it (null when there is none to write).
struct ImportedChange
{
    ImportAction action = ImportAction::Created;
    KSRecordPtr record;
};

// The record an item made, to be written in place of `existing` when there is one: Created, Updated,
// or Skipped when the stored fields are those of `existing` and nothing else changed (`alsoChanged`).
ImportedChange importedChange(const KSRecordPtr& existing, const OrderedJson& form, const QString& kind,
                              bool alsoChanged = false);

// Writes the record of importedChange at once. With dryRun nothing is written. Throws what the store
// throws.
QCoro::Task<ImportAction> saveImported(std::shared_ptr<Store> store, KSRecordPtr existing, OrderedJson form,
                                       QString kind, bool dryRun, bool alsoChanged = false);

// The stored record of the id, which must be of the kind if there is one: throws std::runtime_error
// saying so when it is of another kind.
QCoro::Task<KSRecordPtr> existingOfKind(std::shared_ptr<Store> store, QString id, QString kind);

// A notes document as plain text, without the line end the document closes with.
QString plainNotes(const QString& notes);
// The notes to store for a plain text an item gives: the stored document itself when its text is
// the same (a re-import of an export keeps the formatting), the text as plain lines otherwise.
QString notesFromPlainText(const QString& storedNotes, const QString& text);

} // namespace import_items
