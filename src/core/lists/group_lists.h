#pragma once

#include "core/records/ks_record.h"
#include "core/store/index_record.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class Store;

// The address-book lists of the people and organizations pages, and the records that link to a
// record: the pages and orlyth-cli call these, so both show the same records in the same order.
// UI thread; asynchronous. Store failures are not caught here.
namespace lists {

// "ABC", "DEF", ... "YZ": nine groups, in rail order.
const QStringList& letterGroups();
// The index of the group with that label (upper case), or nothing.
std::optional<int> letterGroupIndex(const QString& label);

// Active records of the kind whose title starts with the letter in either case, oldest first.
// Titles starting with anything but A to Z belong to no letter.
QCoro::Task<QList<KSRecordPtr>> recordsOfLetter(std::shared_ptr<Store> store, QString kind, QChar letter);
// Their index rows, before any entry file is read.
QCoro::Task<QList<IndexRecordPtr>> rowsOfLetter(std::shared_ptr<Store> store, QString kind, QChar letter);
// The records of the rows, in their order. Throws RecordLoadError, naming it, when one cannot be loaded.
QCoro::Task<QList<KSRecordPtr>> loadRows(std::shared_ptr<Store> store, QList<IndexRecordPtr> rows);
// The records of each letter of the group, in the label's order. Throws std::out_of_range for a
// group index outside the nine.
QCoro::Task<QList<KSRecordPtr>> recordsOfGroup(std::shared_ptr<Store> store, QString kind, int group);
QCoro::Task<QList<KSRecordPtr>> peopleOfGroup(std::shared_ptr<Store> store, int group);
QCoro::Task<QList<KSRecordPtr>> orgsOfGroup(std::shared_ptr<Store> store, int group);

// The active records holding a link to the id, whatever its tags, each once, in the index's order:
// an organization's "Child Organizations".
QCoro::Task<QList<IndexRecordPtr>> childrenOf(std::shared_ptr<Store> store, QString id);

} // namespace lists
