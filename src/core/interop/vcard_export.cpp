#include "core/interop/vcard_export.h"

#include "core/interop/vcard.h"
#include "core/interop/vcard_people.h"
#include "core/records/link_rules.h"
#include "core/records/org_record.h"
#include "core/records/person_record.h"
#include "core/util/atomic_file.h"

#include <QSaveFile>

namespace {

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

} // namespace

QCoro::Task<ExportReport> exportVCards(std::shared_ptr<Store> store, ExportSelection selection, QString path)
{
    QSaveFile file(path);
    export_selection::openOrThrow(file);
    ExportReport report;
    for (const QString& kind : selection.kinds) {
        const QStringList ids = co_await export_selection::selectedIds(store, kind, selection);
        for (const QString& id : ids) {
            const KSRecordPtr record
                = co_await export_selection::selectedRecord(store, id, kind, selection, &report);
            vcard::Card card;
            if (const auto person = std::dynamic_pointer_cast<Person>(record))
                card = co_await cardOfPerson(store, person);
            else if (const auto organization = std::dynamic_pointer_cast<Organization>(record))
                card = vcard_people::orgCard(*organization);
            else
                continue;
            export_selection::writeOrThrow(file, vcard::write(card));
            report.exported.append({ record->id(), kind, path });
        }
    }
    export_selection::commitOrThrow(file);
    co_return report;
}
