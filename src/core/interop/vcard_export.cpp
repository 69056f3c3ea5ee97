#include "core/interop/vcard_export.h"

#include "core/interop/vcard.h"
#include "core/interop/vcard_people.h"
#include "core/records/link_rules.h"
#include "core/records/org_record.h"
#include "core/records/person_record.h"
#include "core/store/index.h"
#include "core/store/index_record.h"
#include "core/store/text_file_system.h"
#include "core/util/atomic_file.h"

#include <QHash>
#include <QSaveFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <deque>
#include <stdexcept>
#include <string_view>

namespace {

// Records per batch: few enough to keep memory bounded, many enough that the round trips to the
// index and the pool are not per record.
constexpr qsizetype kBatchSize = 256;

const QString kRecordEntry = QStringLiteral("record");
const QString kImageEntry = QStringLiteral("image");

// What a pool thread needs to make one batch's cards without the store.
struct BatchRequest
{
    QString kind;
    std::optional<QDate> day;
    QStringList ids;
    QStringList paths; // the entry file of each id; empty when the id makes no path
    QHash<QString, QString> liveJson; // records open in the app: their state, which may be newer than the file
    QHash<QString, QStringList> memberOf; // a person's organizations, by person id
};

struct CardBatch
{
    QByteArray cards; // in the ids' order
    QStringList written;
    QList<RecordProblem> problems;
};

// A record of the batch with its photo, both from its entry file.
struct ReadRecord
{
    KSRecordPtr record;
    std::optional<QString> photoBase64;
};

// Parsed from the bytes as read, without a round trip through QString. Only an entry that is not
// UTF-8, which the parser refuses, is decoded first, so that it reads with U+FFFD as the store
// reads it.
KSRecordPtr recordOfEntry(const QByteArray& entry, const QString& kind)
{
    OrderedJson stored;
    try {
        stored = KSRecord::parseUtf8Object(
            std::string_view(entry.constData(), static_cast<size_t>(entry.size())));
    } catch (const RecordFormatError&) {
        return KSRecord::getRecord(QString::fromUtf8(entry), kind);
    }
    return KSRecord::getRecord(stored, kind);
}

// The request's i-th record, or none with the reason in `problems`.
ReadRecord recordAt(const BatchRequest& request, qsizetype i, QList<RecordProblem>& problems)
{
    const QString& id = request.ids[i];
    const QString& path = request.paths[i];
    if (path.isEmpty()) {
        problems.append({ id, QStringLiteral("Cannot load record %1: not a usable id or kind").arg(id) });
        return {};
    }
    TextFileSystem::EntriesReading read;
    ReadRecord found;
    try {
        // The record and its photo with one open of the file.
        read = TextFileSystem::readEntriesOnce(path, { kRecordEntry, kImageEntry });
    } catch (const EntryFileError& error) {
        problems.append({ id, QStringLiteral("Cannot load record %1: %2").arg(id, QString::fromUtf8(error.what())) });
        return {};
    }
    const std::optional<QByteArray>& recordEntry = read.entries.at(0);
    if (recordEntry && read.entries.at(1))
        found.photoBase64 = QString::fromUtf8(*read.entries.at(1));
    const auto live = request.liveJson.constFind(id);
    if (live == request.liveJson.cend() && !recordEntry) {
        const QString what = read.fileExists ? QStringLiteral("holds no record") : QStringLiteral("is missing");
        problems.append({ id, QStringLiteral("The entry file %1 of record %2 %3").arg(path, id, what) });
        return {};
    }
    try {
        found.record = live != request.liveJson.cend() ? KSRecord::getRecord(*live, request.kind)
                                                       : recordOfEntry(*recordEntry, request.kind);
        if (!found.record || found.record->id() != id || found.record->type() != request.kind)
            throw RecordFormatError("it does not hold this record");
        return found;
    } catch (const RecordFormatError& error) {
        problems.append({ id, QStringLiteral("Cannot load record %1 (%2): %3").arg(id, path, QString::fromUtf8(error.what())) });
    } catch (const nlohmann::json::exception& error) {
        problems.append({ id, QStringLiteral("Cannot load record %1 (%2): %3").arg(id, path, QString::fromUtf8(error.what())) });
    }
    return {};
}

// On a pool thread: reads, parses and writes the batch's cards.
CardBatch cardsOf(const BatchRequest& request)
{
    CardBatch batch;
    for (qsizetype i = 0; i < request.ids.size(); ++i) {
        const auto [record, photoBase64] = recordAt(request, i, batch.problems);
        if (!record)
            continue;
        if (request.day
            && QDate(record->createYear(), record->createMonth(), record->createDay()) != *request.day)
            continue;
        vcard::Card card;
        if (const auto* person = dynamic_cast<const Person*>(record.get())) {
            vcard_people::PersonExtras extras;
            extras.photoBase64 = photoBase64;
            extras.managerId = link_rules::currentTarget(*person, LinkTag::Manager)->_recordId;
            extras.memberOf = request.memberOf.value(record->id());
            card = vcard_people::personCard(*person, extras);
        } else if (const auto* organization = dynamic_cast<const Organization*>(record.get())) {
            card = vcard_people::orgCard(*organization);
        } else {
            continue;
        }
        batch.cards += vcard::write(card);
        batch.written.append(record->id());
    }
    return batch;
}

// The batch's organizations from the index (one statement), then its cards on the pool.
QCoro::Task<CardBatch> exportBatch(std::shared_ptr<Store> store, QString kind, std::optional<QDate> day,
                                   QStringList ids)
{
    BatchRequest request;
    request.kind = kind;
    request.day = day;
    request.paths.reserve(ids.size());
    for (const QString& id : ids) {
        QString path;
        try {
            path = store->entryFilePath(*IndexRecord::fromRow(id, {}, {}, kind, 0, 0, 0, 0, 0, true));
        } catch (const std::invalid_argument&) {
            // Left without a path; reported by the batch.
        }
        request.paths.append(path);
        if (const auto live = store->liveRecords().find(id))
            request.liveJson.insert(id, live->toJson());
    }
    request.ids = std::move(ids);
    if (kind == RecordKind::Person) {
        const QStringList memberTags { LinkTag::Member };
        const auto holders = co_await store->index()->getLinkHolderTitles(request.ids, memberTags, RecordKind::Org);
        for (const auto& [personId, title] : holders)
            request.memberOf[personId].append(title);
    }
    auto job = [request = std::move(request)] { return cardsOf(request); };
    co_return co_await QtConcurrent::run(std::move(job));
}

} // namespace

QCoro::Task<ExportReport> exportVCards(std::shared_ptr<Store> store, ExportSelection selection, QString path)
{
    QSaveFile file(path);
    export_selection::openOrThrow(file);
    ExportReport report;
    // Enough batches ahead to keep every pool thread busy while this thread writes.
    const size_t ahead = static_cast<size_t>(2 * std::max(1, QThreadPool::globalInstance()->maxThreadCount()));
    for (const QString& kind : selection.kinds) {
        const QStringList ids = co_await export_selection::selectedIds(store, kind, selection);
        std::deque<QCoro::Task<CardBatch>> running;
        qsizetype next = 0;
        const auto startBatches = [&] {
            for (; next < ids.size() && running.size() < ahead; next += kBatchSize)
                running.push_back(exportBatch(store, kind, selection.day, ids.mid(next, kBatchSize)));
        };
        startBatches();
        while (!running.empty()) {
            QCoro::Task<CardBatch> first = std::move(running.front());
            running.pop_front();
            const CardBatch batch = co_await std::move(first);
            startBatches();
            report.problems.append(batch.problems);
            export_selection::writeOrThrow(file, batch.cards);
            for (const QString& id : batch.written)
                report.exported.append({ id, kind, path });
        }
    }
    export_selection::commitOrThrow(file);
    co_return report;
}
