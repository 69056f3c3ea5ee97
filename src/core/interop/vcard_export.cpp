#include "core/interop/vcard_export.h"

#include "core/interop/vcard.h"
#include "core/interop/vcard_people.h"
#include "core/records/link_rules.h"
#include "core/records/org_record.h"
#include "core/records/person_record.h"
#include "core/store/index.h"
#include "core/store/text_file_system.h"
#include "core/util/atomic_file.h"

#include <QHash>
#include <QSaveFile>

namespace {

// Records read and written per round of the database worker: few enough to keep memory bounded,
// many enough that a round trip per record does not dominate.
constexpr qsizetype kBatchSize = 256;

const QString kImageEntry = QStringLiteral("image");

// The photos and memberships of a batch of people: one job reads the photos, one statement finds
// the organizations.
QCoro::Task<QHash<QString, vcard_people::PersonExtras>> extrasOf(std::shared_ptr<Store> store,
                                                                 QList<std::shared_ptr<Person>> people)
{
    QHash<QString, vcard_people::PersonExtras> extras;
    if (people.isEmpty())
        co_return extras;
    QStringList ids;
    QStringList paths;
    for (const auto& person : people) {
        ids.append(person->id());
        paths.append(store->entryFilePath(*person));
        extras[person->id()].managerId = link_rules::currentTarget(*person, LinkTag::Manager)->_recordId;
    }
    auto readPhotos = [paths] {
        QList<std::optional<QString>> photos;
        photos.reserve(paths.size());
        for (const QString& path : paths) {
            // The record was just read from the same file: one that fails now loses its photo only.
            std::optional<QString> photo;
            try {
                if (const auto bytes = TextFileSystem::readEntryOnce(path, kImageEntry).entry)
                    photo = QString::fromUtf8(*bytes);
            } catch (const EntryFileError&) {
            }
            photos.append(std::move(photo));
        }
        return photos;
    };
    const QList<std::optional<QString>> photos = co_await store->index()->runOrdered(std::move(readPhotos));
    for (qsizetype i = 0; i < ids.size(); ++i)
        extras[ids[i]].photoBase64 = photos[i];
    const QStringList memberTags { LinkTag::Member };
    const auto holders = co_await store->index()->getLinkHolderTitles(ids, memberTags, RecordKind::Org);
    for (const auto& [personId, title] : holders)
        extras[personId].memberOf.append(title);
    co_return extras;
}

} // namespace

QCoro::Task<ExportReport> exportVCards(std::shared_ptr<Store> store, ExportSelection selection, QString path)
{
    QSaveFile file(path);
    export_selection::openOrThrow(file);
    ExportReport report;
    for (const QString& kind : selection.kinds) {
        const QStringList ids = co_await export_selection::selectedIds(store, kind, selection);
        for (qsizetype start = 0; start < ids.size(); start += kBatchSize) {
            const QList<KSRecordPtr> records = co_await export_selection::selectedRecords(
                store, ids.mid(start, kBatchSize), kind, selection, &report);
            QList<std::shared_ptr<Person>> people;
            for (const KSRecordPtr& record : records) {
                if (auto person = std::dynamic_pointer_cast<Person>(record))
                    people.append(std::move(person));
            }
            const auto extras = co_await extrasOf(store, people);
            for (const KSRecordPtr& record : records) {
                vcard::Card card;
                if (const auto person = std::dynamic_pointer_cast<Person>(record))
                    card = vcard_people::personCard(*person, extras.value(person->id()));
                else if (const auto organization = std::dynamic_pointer_cast<Organization>(record))
                    card = vcard_people::orgCard(*organization);
                else
                    continue;
                export_selection::writeOrThrow(file, vcard::write(card));
                report.exported.append({ record->id(), kind, path });
            }
        }
    }
    export_selection::commitOrThrow(file);
    co_return report;
}
