/*
 * Shared rules for turning outside items into records: how an item gets a stable id, how a stored
 * form becomes a record and when that counts as a change. An importer derives an id, fetches the
 * existing record, edits its stored form and passes both to importedChange, which decides between
 * created, updated and skipped. saveImported adds the write to that decision. The remaining
 * functions word results and carry notes over as plain text.
 */
#include "core/interop/import_items.h"

#include "core/app/date_time.h"
#include "core/records/notes_document.h"
#include "core/records/search_text.h"
#include "core/store/store.h"

#include <QUuid>

#include <stdexcept>

QString importActionName(ImportAction action)
{
    switch (action) {
    case ImportAction::Created:
        return QStringLiteral("created");
    case ImportAction::Updated:
        return QStringLiteral("updated");
    case ImportAction::Skipped:
        return QStringLiteral("skipped");
    case ImportAction::Failed:
        // Leaves the switch for the return below, which also covers a value outside the
        // enumeration.
        break;
    }
    return QStringLiteral("failed");
}

namespace import_items {

ImportItem failed(QString reason, int line, QString title, QString kind)
{
    return { QString(), std::move(kind), std::move(title), ImportAction::Failed, std::move(reason), line };
}

QString atLine(int line, const QString& reason)
{
    // The reason is inserted last, so a percent sign followed by a digit in it is not taken for a
    // placeholder.
    return line > 0 ? QStringLiteral("line %1: %2").arg(line).arg(reason) : reason;
}

QString recordIdFor(const QString& uid, const QString& filePath, const QString& title)
{
    // Fixed for good: changing it would duplicate every item imported before.
    static const QUuid kNamespace(QStringLiteral("{5f0c7a52-3c1e-4d8e-9b7a-2f6d1c4e8a91}"));
    // The prefixes keep a UID from ever colliding with a path and title. Without a UID the id
    // depends on the path, so a file imported from another place gives new records.
    const QString name = uid.isEmpty() ? QStringLiteral("file:%1\nname:%2").arg(filePath, title)
                                       : QStringLiteral("uid:%1").arg(uid);
    return QUuid::createUuidV5(kNamespace, name).toString(QUuid::WithoutBraces);
}

OrderedJson newStoredForm(const QString& kind)
{
    if (kind != RecordKind::Person)
        return KSRecord::newRecord(kind)->storedMap();
    // A person's stored form needs a first name; the import gives the names.
    OrderedJson map = KSRecord::newRecord(kind)->toMap();
    for (const char* key : { "firstName", "lastName", "middleName", "workTitle", "company", "email",
                             "workPhone", "mobilePhone", "website", "birthday", "notes" })
        map[key] = "";
    return map;
}

KSRecordPtr recordOf(const OrderedJson& form, const QString& kind)
{
    KSRecordPtr record = KSRecord::getRecord(QString::fromStdString(form.dump()), kind);
    record->suppressUpdates = true;
    return record;
}

// A null record in the result means that there is nothing to write. That happens with Updated too,
// when only alsoChanged is set.
ImportedChange importedChange(const KSRecordPtr& existing, const OrderedJson& form, const QString& kind,
                              bool alsoChanged)
{
    KSRecordPtr record = recordOf(form, kind);
    if (!existing)
        return { ImportAction::Created, std::move(record) };
    // Both sides are compared as stored maps of records, so the form is brought into the same
    // shape first.
    const bool fieldsChanged = record->storedMap() != existing->storedMap();
    if (!fieldsChanged)
        return { alsoChanged ? ImportAction::Updated : ImportAction::Skipped, nullptr };
    OrderedJson updated = record->storedMap();
    // Stamped after the comparison; done earlier, the new time would make every repeated import
    // look like an update.
    updated["_lastUpdateDate"] = date_time::nowMillis();
    record = recordOf(updated, kind);
    // The record was rebuilt from its form, so this state has to be carried over from the existing
    // one.
    record->setEntryFileState(existing->entryFileState());
    return { ImportAction::Updated, std::move(record) };
}

QCoro::Task<ImportAction> saveImported(std::shared_ptr<Store> store, KSRecordPtr existing, OrderedJson form,
                                       QString kind, bool dryRun, bool alsoChanged)
{
    const ImportedChange change = importedChange(existing, form, kind, alsoChanged);
    // A dry run returns the same action as a real one and leaves out just the write.
    if (!dryRun && change.record)
        co_await store->storeRecord(change.record);
    co_return change.action;
}

QCoro::Task<KSRecordPtr> existingOfKind(std::shared_ptr<Store> store, QString id, QString kind)
{
    KSRecordPtr existing = co_await store->getRecord(id);
    // Without this check an import could replace a record of another kind that has the same id. No
    // record at all is fine and returns null.
    if (existing && existing->type() != kind) {
        throw std::runtime_error(QStringLiteral("the record %1 that the item names is a %2, not a %3")
                                     .arg(id, existing->type(), kind)
                                     .toStdString());
    }
    co_return existing;
}

QString plainNotes(const QString& notes)
{
    QString text = search_text::notesPlainText(notes);
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

QString notesFromPlainText(const QString& storedNotes, const QString& text)
{
    // Unchanged text returns the stored notes as they are, so formatting that plain text cannot
    // express survives. The text must come without trailing line breaks, as plainNotes removes
    // them.
    if (plainNotes(storedNotes) == text)
        return storedNotes;
    return notes_document::fromPlainText(text);
}

} // namespace import_items
