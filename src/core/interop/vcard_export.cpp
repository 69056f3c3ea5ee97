#include "core/interop/vcard_export.h"

#include "core/interop/vcard.h"
#include "core/interop/vcard_people.h"
#include "core/records/link_rules.h"
#include "core/records/org_record.h"
#include "core/records/person_record.h"
#include "core/util/atomic_file.h"

#include <QSaveFile>

namespace {

// The ids of the selected records of one kind, before any entry file is read.
QCoro::Task<QStringList> selectedIds(std::shared_ptr<Store> store, QString kind,
                                     VCardExportSelection selection)
{
    QStringList ids;
    if (selection.day) {
        const QDate day = *selection.day;
        const auto rows = co_await store->getIndexRecordsByDate(day.year(), day.month(), day.day());
        for (const auto& row : rows) {
            if (row->type() == kind)
                ids.append(row->id());
        }
    } else {
        const auto rows = co_await store->index()->getRecordsByType(kind);
        for (const auto& row : rows)
            ids.append(row.id);
    }
    if (selection.archived) {
        // Every archived record of the kind; a day is checked once the record is read.
        const auto archived = co_await store->searchRecordsByTitle(QString(), 0);
        for (const auto& row : archived) {
            if (row.type == kind)
                ids.append(row.id);
        }
    }
    co_return ids;
}

bool isOfDay(const KSRecord& record, const std::optional<QDate>& day)
{
    return !day || QDate(record.createYear(), record.createMonth(), record.createDay()) == *day;
}

QCoro::Task<vcard::Card> cardOfPerson(std::shared_ptr<Store> store, std::shared_ptr<Person> person)
{
    const QStringList memberTags { LinkTag::Member };
    vcard_people::PersonExtras extras;
    extras.photoBase64 = co_await store->getAttachment(person->id());
    extras.managerId = link_rules::currentTarget(*person, LinkTag::Manager)->_recordId;
    const auto holders = co_await store->getLinksByTargetIdAndTags(person->id(), memberTags);
    for (const auto& holder : holders) {
        if (holder->type() == RecordKind::Org)
            extras.memberOf.append(holder->title());
    }
    co_return vcard_people::personCard(*person, extras);
}

void writeOrThrow(QSaveFile& file, const QByteArray& bytes)
{
    if (file.write(bytes) != bytes.size())
        throw FileWriteError(
            QStringLiteral("Cannot write %1: %2").arg(file.fileName(), file.errorString()).toStdString());
}

} // namespace

QCoro::Task<VCardExportReport> exportVCards(std::shared_ptr<Store> store, VCardExportSelection selection,
                                            QString path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw FileWriteError(
            QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()).toStdString());

    VCardExportReport report;
    for (const QString& kind : selection.kinds) {
        const QStringList ids = co_await selectedIds(store, kind, selection);
        for (const QString& id : ids) {
            KSRecordPtr record;
            try {
                record = co_await store->getRecord(id);
            } catch (const RecordLoadError& error) {
                report.problems.append({ id, QString::fromUtf8(error.what()) });
            }
            if (!record || record->type() != kind || !isOfDay(*record, selection.day))
                continue;
            vcard::Card card;
            if (const auto person = std::dynamic_pointer_cast<Person>(record))
                card = co_await cardOfPerson(store, person);
            else if (const auto organization = std::dynamic_pointer_cast<Organization>(record))
                card = vcard_people::orgCard(*organization);
            else
                continue;
            writeOrThrow(file, vcard::write(card));
            report.exported.append({ record->id(), kind });
        }
    }
    if (!file.commit())
        throw FileWriteError(
            QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()).toStdString());
    co_return report;
}
