/*
 * Builds the light record copies the index works with, from one of three sources: another record,
 * the JSON of a stored form, or the columns of a database row. Search text, agenda dates and the
 * completed flag are set only when the source carries them. The row writer later works out those
 * left unset from the search source, so unset has to stay distinct from empty or false.
 */
#include "core/store/index_record.h"

#include "core/records/search_text.h"

std::shared_ptr<IndexRecord> IndexRecord::fromRecord(const KSRecord& record)
{
    auto copy = std::make_shared<IndexRecord>(Origin::Stored);
    copy->suppressUpdates = true;
    copy->_id = record.id();
    copy->setTitle(record.title());
    copy->_type = record.type();
    copy->_path = record.path();
    copy->_createDate = record.createDate();
    copy->_lastUpdateDate = record.lastUpdateDate();
    copy->_createYear = record.createYear();
    copy->_createMonth = record.createMonth();
    copy->_createDay = record.createDay();
    copy->_active = record.active();
    copy->_links = record.links();
    // Only another index copy has these to hand on. For other records the text stays null and the
    // dates and the flag stay absent, which means not known rather than none.
    if (const auto* indexCopy = dynamic_cast<const IndexRecord*>(&record)) {
        copy->_searchText = indexCopy->_searchText;
        copy->_searchSource = indexCopy->_searchSource;
        copy->_agendaDates = indexCopy->_agendaDates;
        copy->_completed = indexCopy->_completed;
    }
    return copy;
}

std::shared_ptr<IndexRecord> IndexRecord::fromJson(const QString& json)
{
    return fromUtf8Json(json.toStdString());
}

std::shared_ptr<IndexRecord> IndexRecord::fromUtf8Json(std::string_view json)
{
    auto record = std::make_shared<IndexRecord>(Origin::Stored);
    const OrderedJson form = parseUtf8Object(json);
    record->fromMap(form);
    record->_searchText = search_text::ofStoredForm(form);
    record->_agendaDates = agenda_dates::ofStoredForm(form);
    record->_completed = isCompletedInStoredForm(form);
    return record;
}

std::shared_ptr<IndexRecord> IndexRecord::fromRow(QString id, QString path, QString title, QString type,
                                                  qint64 createDate, qint64 lastUpdateDate, int createYear,
                                                  int createMonth, int createDay, bool active)
{
    auto record = std::make_shared<IndexRecord>(Origin::Stored);
    // A records row has no columns for search text, agenda dates or the completed flag, so they
    // stay unset here.
    record->_id = std::move(id);
    record->_path = std::move(path);
    record->_title = std::move(title);
    record->_type = std::move(type);
    record->_createDate = createDate;
    record->_lastUpdateDate = lastUpdateDate;
    record->_createYear = createYear;
    record->_createMonth = createMonth;
    record->_createDay = createDay;
    record->_active = active;
    return record;
}

QString IndexRecord::toJson() const
{
    return QString::fromStdString(toMap().dump());
}

bool isCompletedInStoredForm(const OrderedJson& form)
{
    if (!form.is_object())
        return false;
    const auto found = form.find("completed");
    // The type is checked before get<bool>(), which throws on other types. A "completed" holding
    // the text "true" or the number 1 therefore counts as not completed.
    return found != form.end() && found->is_boolean() && found->get<bool>();
}
