/*
 * Imports the cards of a vCard file into the store as person and organization records. A first
 * reading turns each card into a small plan, from which the id of its record is settled; later
 * readings bring the contacts themselves in batches, organizations in a pass before people. Plans
 * and contacts are matched by position, so cards that are skipped or unreadable count too. People
 * are gathered under the organizations they name and joined to them last, once pending writes are
 * flushed. _presence, _organizationIds and _reportedIds carry what one step learned to the next.
 */
#include "core/interop/vcard_import.h"

#include "core/app/date_time.h"
#include "core/interop/import_file_parts.h"
#include "core/interop/vcard.h"
#include "core/records/link_rules.h"
#include "core/records/notes_document.h"
#include "core/records/org_record.h"
#include "core/records/person_record.h"
#include "core/records/stored_form.h"

#include <QFileInfo>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <map>

namespace {

using vcard_people::Contact;

using import_items::atLine;
using import_items::recordOf;

using import_items::newStoredForm;

// Overwrites the listed keys of `form` with the contact's values, empty ones included. Keys not
// listed here keep what they held, which is how an existing record retains data that a card has no
// place for.
void applyContact(OrderedJson& form, const Contact& contact)
{
    using stored_form::text;
    form["notes"] = text(notes_document::fromPlainText(contact.notesText));
    // An organization takes its title straight from the card and none of the person fields below.
    // A person's title is worked out later, in _importContact, from the names set here.
    if (contact.kind == RecordKind::Org) {
        form["_title"] = text(contact.displayName);
        form["description"] = text(contact.description);
        return;
    }
    form["firstName"] = text(contact.firstName);
    form["lastName"] = text(contact.lastName);
    form["middleName"] = text(contact.middleName);
    form["workTitle"] = text(contact.workTitle);
    form["company"] = text(contact.company);
    form["email"] = text(contact.email);
    form["workPhone"] = text(contact.workPhone);
    form["mobilePhone"] = text(contact.mobilePhone);
    form["website"] = text(contact.website);
    form["birthday"] = text(contact.birthday);
}

// A card of the file as a contact, or why it is none.
struct ReadContact
{
    std::optional<Contact> contact;
    int line = 0;
    QString problem;
};

// Only CardContentError becomes a problem of the card; other exceptions pass on to the caller. The
// line is filled in either way, because importFile compares it with the plan's.
ReadContact readContactOf(const vcard::ReadItem& item)
{
    if (!item.card)
        return { std::nullopt, item.problem.line, item.problem.reason };
    try {
        return { vcard_people::contactFromCard(*item.card), item.card->line, QString() };
    } catch (const CardContentError& error) {
        return { std::nullopt, item.card->line, QString::fromUtf8(error.what()) };
    }
}

// What the first reading keeps of a card: enough to name its record, not the card itself.
struct CardPlan
{
    int line = 0;
    // Also set after the first reading, when a card repeats a UID, so that the later passes leave
    // the card out.
    QString problem; // why the card cannot be imported; empty when it can
    QString kind;
    QString uid;
    QString displayName;
    QString id; // of its record, once named
    // Kept apart from `problem`: a card with a repeated UID has a problem and is still readable.
    // The later passes compare this flag to notice a changed file.
    bool readable = false; // the card became a contact
};

// The first reading of a vCard file: every card's plan.
using CardPlanning = ImportFileParts<vcard::CardReader, QList<CardPlan>>;

// Reads to the end of the input in one call, or until a stop is requested; the plans are then
// incomplete, and importFile checks for the stop itself.
QList<CardPlan> planCards(vcard::CardReader& reader, const ImportStop& stop)
{
    QList<CardPlan> plans;
    while (!stop.requested()) {
        const std::optional<vcard::ReadItem> item = reader.next();
        if (!item)
            break;
        const ReadContact read = readContactOf(*item);
        CardPlan plan { read.line, read.problem, {}, {}, {}, {}, read.contact.has_value() };
        if (read.contact) {
            plan.kind = read.contact->kind;
            plan.uid = read.contact->uid;
            plan.displayName = read.contact->displayName;
        }
        plans.append(std::move(plan));
    }
    return plans;
}

// A vCard file's cards read again as contacts, a batch at a time: a card's photo may be large.
using ContactBatches = ImportFileParts<vcard::CardReader, QList<ReadContact>>;

// The reader keeps its place between calls, so each call goes on where the last one ended. An
// empty list means the input is used up.
QList<ReadContact> nextContacts(vcard::CardReader& reader, const ImportStop&)
{
    QList<ReadContact> batch;
    while (batch.size() < RecordPresence::kBatchSize) {
        const std::optional<vcard::ReadItem> item = reader.next();
        if (!item)
            break;
        // Unreadable cards stay in the batch as well; leaving them out would shift the later cards
        // against their plans.
        batch.append(readContactOf(*item));
    }
    return batch;
}

} // namespace

// _presence is built from the member, since the parameter has been moved from by then. This needs
// _store to be declared before _presence in the class.
VCardImport::VCardImport(std::shared_ptr<Store> store, bool dryRun)
    : _store(std::move(store))
    , _dryRun(dryRun)
    , _presence(_store)
{ }

QCoro::Task<QList<ImportItem>> VCardImport::importFile(QString path)
{
    ImportWriter writes(_store, _dryRun);
    // The absolute path is what recordIdFor gets, so a relative and an absolute spelling of one
    // file pass it the same argument.
    const QString filePath = QFileInfo(path).absoluteFilePath();
    // A first reading names every card's record; a large address book is read off the UI thread.
    CardPlanning planning(filePath, _stop, planCards);
    // One call is enough here, because planCards gathers the whole file's plans in a single part.
    QFuture<QList<CardPlan>> firstReading = planning.next();
    QList<CardPlan> cards = co_await firstReading;
    if (!planning.error().isEmpty()) {
        writes.report(import_items::failed(planning.error(), 0));
        co_return co_await writes.finish();
    }

    // Filled for the whole file before a contact is imported, so a person can name a manager whose
    // card comes further down.
    QHash<QString, QString> idsByUid;
    // The line of the card that took each id, and how often each name without a UID came.
    QHash<QString, int> cardOfId;
    // Counted by name alone, so a person and an organization of the same name share one count.
    QHash<QString, int> namesWithoutUid;
    bool hasOrganizations = false;
    for (CardPlan& plan : cards) {
        if (_stop.requested())
            co_return co_await writes.finish();
        if (!plan.problem.isEmpty()) {
            writes.report(import_items::failed(atLine(plan.line, plan.problem), plan.line));
            continue;
        }
        QString id = co_await _recordIdOf(plan.uid, plan.kind, plan.displayName, filePath);
        if (plan.uid.isEmpty()) {
            // Two people of the same name in one file stay two, in the order the file gives them.
            const int earlier = namesWithoutUid[plan.displayName]++;
            if (earlier > 0) {
                // With three "Ann Lee" cards, the first keeps the id made from the plain name, the
                // second has earlier = 1 and is named from "Ann Lee\n#2", the third from "Ann
                // Lee\n#3".
                id = import_items::recordIdFor(
                    QString(), filePath, QStringLiteral("%1\n#%2").arg(plan.displayName).arg(earlier + 1));
            }
        } else if (cardOfId.contains(id)) {
            plan.problem = QStringLiteral("the card at line %1 has the same UID").arg(cardOfId.value(id));
            // The first card with the UID wins. The later one is reported here, and its problem
            // makes the passes below skip it without a second report.
            writes.report(import_items::failed(atLine(plan.line, plan.problem), plan.line, plan.displayName,
                                               plan.kind));
            continue;
        }
        cardOfId.insert(id, plan.line);
        if (!plan.uid.isEmpty())
            idsByUid.insert(plan.uid, id);
        plan.id = id;
        hasOrganizations = hasOrganizations || plan.kind == RecordKind::Org;
    }

    // The organizations the people join, in the order first named, each written once.
    struct Joining
    {
        QString name;
        // Runs parallel to personNames: the same index is the same person, so entries must be
        // added and removed in both.
        QStringList personIds;
        QStringList personNames;
        int line = 0;
    };
    QList<Joining> joinings;
    // Maps the lower-case name to an index in `joinings`. An index stays valid when the list
    // grows, where a pointer to an element might not.
    std::map<QString, qsizetype> joiningByName;
    // Organizations first, so that the people of the same file join them rather than new namesakes:
    // a reading of its own when the file has any.
    const QString kinds[] = { RecordKind::Org, RecordKind::Person };
    // Each pass reads the file from the start: a file with organizations is read three times in
    // all, one with only people twice.
    for (const QString& kind : kinds) {
        if (kind == RecordKind::Org && !hasOrganizations)
            continue;
        ContactBatches batches(filePath, _stop, nextContacts);
        // Index of the plan that belongs to the next card read. It moves on for cards of the other
        // kind and for failed ones too.
        qsizetype planned = 0;
        bool changed = false;
        for (;;) {
            QFuture<QList<ReadContact>> reading = batches.next();
            QList<ReadContact> batch = co_await reading;
            // Checked ahead of the empty batch, which leads to the count check after the loop: a
            // reading cut short by a stop would otherwise be reported as a changed file.
            if (_stop.requested())
                co_return co_await writes.finish();
            if (batch.isEmpty())
                break;
            QStringList ids;
            // Stays within the plans even if the file has grown. With 6 plans, planned = 4 and a
            // batch of 3, only plans 4 and 5 are looked at; the extra card is caught as a change
            // below.
            for (qsizetype i = planned; i < std::min(planned + batch.size(), cards.size()); ++i) {
                if (cards[i].problem.isEmpty() && cards[i].kind == kind)
                    ids.append(cards[i].id);
            }
            // Has to come before the batch's cards are imported, because _importContact asks
            // _presence whether a record may exist.
            co_await _presence.lookUp(std::move(ids));
            for (ReadContact& read : batch) {
                if (_stop.requested())
                    co_return co_await writes.finish();
                const qsizetype index = planned++;
                // The file was changed between the readings (by a sync engine, say).
                if (index >= cards.size() || cards[index].line != read.line
                    || cards[index].readable != read.contact.has_value()) {
                    // Leaves only the loop over the batch; the flag ends the loop around it. Cards
                    // already handed to the writer are not taken back.
                    changed = true;
                    break;
                }
                const CardPlan& plan = cards[index];
                if (!plan.problem.isEmpty() || plan.kind != kind)
                    continue;
                // Moving the contact out means that the batch no longer holds its photo while the
                // later cards are imported.
                const Pending one { std::move(*read.contact), plan.id, plan.line };
                read.contact.reset();
                ImportedRecord imported = co_await _importCard(one, filePath, idsByUid);
                // Copied first, because the next line moves `imported` away.
                const ImportItem item = imported.item;
                co_await writes.add(std::move(imported));
                _reportedIds.insert(item.id);
                // A person skipped as unchanged goes on to be joined, since the membership may
                // still be lacking. Failed people are left out.
                if (item.action == ImportAction::Failed || one.contact.kind != RecordKind::Person)
                    continue;
                for (const QString& organization : one.contact.organizations) {
                    // try_emplace leaves an entry that is already there. "Acme" first gets index
                    // 0, the size of the empty list, and is appended; "ACME" later finds that
                    // entry with added = false and joins the same element.
                    const auto [known, added]
                        = joiningByName.try_emplace(organization.toLower(), joinings.size());
                    if (added)
                        joinings.append({ organization, {}, {}, one.line });
                    joinings[known->second].personIds.append(one.id);
                    joinings[known->second].personNames.append(one.contact.displayName);
                }
            }
            if (changed)
                break;
        }
        // Looked at before the count, as a failed reading also leaves `planned` short and would
        // pass for a changed file. Either failure ends the passes, but the people gathered so far
        // are still joined below.
        if (!batches.error().isEmpty()) {
            writes.report(import_items::failed(batches.error(), 0));
            break;
        }
        if (changed || planned != cards.size()) {
            writes.report(import_items::failed(
                QStringLiteral("the file changed while it was imported; import it again"), 0));
            break;
        }
    }
    // The organizations are read back to be joined, so the people and organizations are written first.
    co_await writes.flush();
    for (Joining& joining : joinings) {
        if (_stop.requested())
            break;
        // Drops people whose records could not be written, so that no organization links to them.
        // Going backwards keeps the indices still to be visited valid after a removal.
        for (qsizetype i = joining.personIds.size() - 1; i >= 0; --i) {
            if (writes.failedToWrite(joining.personIds[i])) {
                joining.personIds.removeAt(i);
                joining.personNames.removeAt(i);
            }
        }
        // Without this, an organization could be created for people who were not stored.
        if (joining.personIds.isEmpty())
            continue;
        std::optional<ImportItem> joined;
        // A failure concerns this organization alone; the loop goes on with the others.
        try {
            joined = co_await _joinOrganization(joining.name, joining.personIds, joining.line);
        } catch (const std::exception& error) {
            joined = import_items::failed(atLine(joining.line,
                                                 QStringLiteral("cannot make %1 members of %2: %3")
                                                     .arg(joining.personNames.join(QStringLiteral(", ")),
                                                          joining.name, QString::fromUtf8(error.what()))),
                                          joining.line, joining.name, RecordKind::Org);
        }
        // An organization already reported, for instance for its own card in this file, is not
        // listed again when it gains members. An item without an id is reported regardless.
        if (joined && (joined->id.isEmpty() || !_reportedIds.contains(joined->id))) {
            _reportedIds.insert(joined->id);
            writes.report(*joined);
        }
    }
    co_return co_await writes.finish();
}

// Imports one card, its manager named by UID in this file or the record set; never throws.
QCoro::Task<ImportedRecord> VCardImport::_importCard(Pending pending, QString filePath,
                                                     QHash<QString, QString> idsByUid)
{
    QString managerId;
    if (!pending.contact.managerUid.isEmpty()) {
        managerId = co_await _managerIdOf(pending.contact.managerUid, filePath, idsByUid);
        if (managerId.isEmpty()) {
            // A manager who is nowhere to be found is kept as text.
            const QString kept = QStringLiteral("Related (co-worker): ") + pending.contact.managerUid;
            // Changes this coroutine's own copy, before _importContact puts the notes into the
            // record. Notes "Met in May" and UID "boss-1" give "Met in May", a blank line and
            // "Related (co-worker): boss-1"; empty notes get no blank line.
            pending.contact.notesText
                += (pending.contact.notesText.isEmpty() ? QString() : QStringLiteral("\n\n")) + kept;
        }
    }
    ImportedRecord imported;
    try {
        imported = co_await _importContact(pending, managerId);
    } catch (const std::exception& error) {
        imported.item = import_items::failed(atLine(pending.line, QString::fromUtf8(error.what())), pending.line,
                                             pending.contact.displayName, pending.contact.kind);
        // The failed item is built without an id; it is added here because importFile records the
        // ids it has reported.
        imported.item.id = pending.id;
    }
    co_return imported;
}

// A card that an Orlyth export wrote names its record by its own id; any other card's id is derived.
QCoro::Task<QString> VCardImport::_recordIdOf(QString uid, QString kind, QString displayName,
                                              QString filePath)
{
    // The id in the UID counts only if the store has a record of that id and the same kind.
    // Otherwise the card gets a derived id, like one from elsewhere.
    if (const auto exported = vcard_people::exportedRecordId(uid)) {
        const auto row = co_await _store->getIndexRecord(*exported);
        if (row && row->type() == kind)
            co_return *exported;
    }
    co_return import_items::recordIdFor(uid, filePath, displayName);
}

// Finds the manager's record among the file's cards first, then in the store. An empty result
// means not found, and _importCard then keeps the reference in the notes.
QCoro::Task<QString> VCardImport::_managerIdOf(QString uid, QString filePath,
                                               QHash<QString, QString> idsByUid)
{
    // RELATED is a URI; the UID it names may be written without the "urn:uuid:" in front.
    static const QString uuidUrn = QStringLiteral("urn:uuid:");
    // Tries three spellings. "URN:UUID:42ab" gives the bare "42ab", so the lookup tries the text
    // as written, then "42ab", then "urn:uuid:42ab" in lower case.
    const QString bare = uid.startsWith(uuidUrn, Qt::CaseInsensitive) ? uid.mid(uuidUrn.size()) : uid;
    for (const QString& form : { uid, bare, uuidUrn + bare }) {
        if (const auto inFile = idsByUid.constFind(form); inFile != idsByUid.constEnd())
            co_return inFile.value();
    }
    QStringList candidates;
    if (const auto exported = vcard_people::exportedRecordId(uid))
        candidates.append(*exported);
    // The same two sources as in _recordIdOf, in the same order: the id an export wrote, then the
    // derived one. A candidate counts only if the store has it as a person.
    candidates.append(import_items::recordIdFor(uid, filePath, QString()));
    for (const QString& candidate : candidates) {
        const auto row = co_await _store->getIndexRecord(candidate);
        if (row && row->type() == RecordKind::Person)
            co_return candidate;
    }
    co_return QString();
}

// Lays the contact over the stored record, or over a new form, and lets importedChange decide from
// the result whether anything is to be written. The caller does the writing.
QCoro::Task<ImportedRecord> VCardImport::_importContact(Pending pending, QString managerId)
{
    const Contact& contact = pending.contact;
    KSRecordPtr existing;
    // Spares a read of the store for ids that the batch's lookup has ruled out.
    if (_presence.mayExist(pending.id))
        existing = co_await import_items::existingOfKind(_store, pending.id, contact.kind);
    OrderedJson form = existing ? existing->storedMap() : newStoredForm(contact.kind);
    form["_id"] = pending.id.toStdString();
    applyContact(form, contact);
    KSRecordPtr record = recordOf(form, contact.kind);
    // The title must be updated before the item below copies it. Without a manager on the card, a
    // link the record already has is left alone.
    if (auto person = std::dynamic_pointer_cast<Person>(record)) {
        person->updateTitleFromNames();
        if (!managerId.isEmpty())
            link_rules::setSingleTarget(*person, { managerId, RecordKind::Person, QString() },
                                        LinkTag::Manager);
    }

    // Created is only a starting value; the action of `change` replaces it.
    ImportItem item { pending.id, contact.kind, record->title(), ImportAction::Created,
                      QString(),  pending.line };
    // Lets _organizationNamed find the organization by name without the store, which matters in a
    // dry run, where it may not be stored at all.
    if (contact.kind == RecordKind::Org)
        _organizationIds.insert(contact.displayName.toLower(), pending.id);

    // A card without a photo leaves the stored one alone. For an existing record the photo counts
    // as changed only if it differs from the stored attachment; for a new one, having a photo is
    // enough.
    bool photoChanged = !contact.photoBase64.isEmpty();
    if (existing && photoChanged) {
        const auto storedPhoto = co_await _store->getAttachment(pending.id);
        photoChanged = storedPhoto != contact.photoBase64;
    }
    auto change = import_items::importedChange(existing, record->storedMap(), contact.kind, photoChanged);
    item.action = change.action;
    _presence.markWritten(pending.id);
    if (item.action == ImportAction::Skipped)
        item.reason = QStringLiteral("unchanged");
    // An unchanged photo is returned as empty text, so that it is not handed on for writing again.
    co_return ImportedRecord { std::move(item), std::move(change.record),
                               photoChanged ? contact.photoBase64 : QString() };
}

// Looks first among the organizations this import has met or made, then in the store; both ignore
// case. Returns an empty string when there is none.
QCoro::Task<QString> VCardImport::_organizationNamed(QString name)
{
    if (const auto made = _organizationIds.constFind(name.toLower()); made != _organizationIds.constEnd())
        co_return made.value();
    // The title is matched exactly; LIKE only narrows the rows down.
    const auto hits = co_await _store->getRecordsByTypeAndTitle(name, RecordKind::Org);
    for (const SearchRecord& hit : hits) {
        // The whole title has to match apart from case: for "Acme", a row "ACME" is taken and
        // "Acme Ltd" is passed over. The first match wins.
        if (hit.title.compare(name, Qt::CaseInsensitive) == 0)
            co_return hit.id;
    }
    co_return QString();
}

// Adds the people as members of the named organization, creating it if there is none. Returns
// nothing when there is no change to report.
QCoro::Task<std::optional<ImportItem>> VCardImport::_joinOrganization(QString name, QStringList personIds,
                                                                      int line)
{
    QList<link_rules::Target> members;
    members.reserve(personIds.size());
    for (const QString& personId : personIds)
        members.append({ personId, RecordKind::Person, QString() });
    const QString foundId = co_await _organizationNamed(name);
    if (foundId.isEmpty()) {
        auto organization = std::make_shared<Organization>();
        organization->suppressUpdates = true;
        organization->setTitle(name);
        link_rules::addTagToAll(*organization, members, LinkTag::Member);
        // Remembered in a dry run as well, so a later use of the name leads to this id instead of
        // another new organization.
        _organizationIds.insert(name.toLower(), organization->id());
        if (!_dryRun)
            co_await _store->storeRecord(organization);
        co_return ImportItem { organization->id(),    RecordKind::Org, organization->title(),
                               ImportAction::Created, QString(),       line };
    }
    const KSRecordPtr found = co_await _store->getRecord(foundId);
    // Made by this dry run: nothing to read back.
    if (!found)
        co_return std::nullopt;
    // The members are added to a copy built from the stored form, so `found` stays as it was read.
    KSRecordPtr organization = recordOf(found->storedMap(), found->type());
    const int added = link_rules::addTagToAll(*organization, members, LinkTag::Member);
    // Nothing is stored or reported when all these people are members already, so importing the
    // same file again does not touch the organization.
    if (added == 0)
        co_return std::nullopt;
    organization->setEntryFileState(found->entryFileState());
    if (!_dryRun) {
        OrderedJson updated = organization->storedMap();
        updated["_lastUpdateDate"] = date_time::nowMillis();
        KSRecordPtr saved = recordOf(updated, found->type());
        // recordOf gets only the map and the type, so the entry file state has to be carried over
        // from the record that was read.
        saved->setEntryFileState(found->entryFileState());
        co_await _store->storeRecord(saved);
    }
    co_return ImportItem { foundId,
                           found->type(),
                           found->title(),
                           ImportAction::Updated,
                           added == 1 ? QStringLiteral("a new member")
                                      : QStringLiteral("%1 new members").arg(added),
                           line };
}
