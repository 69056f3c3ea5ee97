#pragma once

#include "core/interop/import_items.h"
#include "core/interop/import_writer.h"
#include "core/interop/record_presence.h"
#include "core/interop/vcard_people.h"
#include "core/store/store.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

// Imports vCard files into a store. Each card becomes a person (or, with KIND:org, an organization)
// whose id follows from the card's UID (or the file and the name), so a second import of the same
// file updates the records instead of adding new ones. A person's ORG also makes the person a member
// of the organization of that name, which is created when there is none. A card that fails never
// stops the others. With dryRun nothing is written and the items say what an import would do.
// UI thread; asynchronous. One object per import run: organizations made by one file are found by
// the next.
class VCardImport final
{
public:
    VCardImport(std::shared_ptr<Store> store, bool dryRun);

    // The items in the order of the cards in the file; never throws for one card's failure.
    QCoro::Task<QList<ImportItem>> importFile(QString path);

    // Stops the import before its next item once the stop is requested.
    void setStop(ImportStop stop) { _stop = std::move(stop); }

private:
    struct Pending
    {
        vcard_people::Contact contact;
        QString id;
        int line = 0;
    };

    QCoro::Task<QString> _recordIdOf(QString uid, QString kind, QString displayName, QString filePath);
    QCoro::Task<QString> _managerIdOf(QString uid, QString filePath, QHash<QString, QString> idsByUid);
    QCoro::Task<ImportedRecord> _importCard(Pending pending, QString filePath, QHash<QString, QString> idsByUid);
    QCoro::Task<ImportedRecord> _importContact(Pending pending, QString managerId);
    // Makes the people members of the organization of the name, made when there is none: one
    // write for all of a file's people, as an organization's file grows with each member.
    QCoro::Task<std::optional<ImportItem>> _joinOrganization(QString name, QStringList personIds, int line);
    QCoro::Task<QString> _organizationNamed(QString name);

    std::shared_ptr<Store> _store;
    bool _dryRun = false;
    ImportStop _stop;
    RecordPresence _presence;
    // Organizations this run imported or made, by their title in lower case.
    QHash<QString, QString> _organizationIds;
    // Records this run has reported an item for: a new member of one is no item of its own.
    QSet<QString> _reportedIds;
};
