#pragma once

#include "core/records/agenda_dates.h"
#include "core/records/ks_record.h"

#include <optional>
#include <vector>

// A record-base copy of a record, carrying one row of the index. Never saved by itself.
class IndexRecord final : public KSRecord
{
public:
    // Index copies never start a save.
    explicit IndexRecord(Origin origin = Origin::New)
        : KSRecord(origin)
    {
        suppressUpdates = true;
    }

    // Copies the common fields and the same link objects; suppresses saves.
    static std::shared_ptr<IndexRecord> fromRecord(const KSRecord& record);
    // Parses the common part of a stored form, links included, without the title rule, and takes
    // its searchable text.
    static std::shared_ptr<IndexRecord> fromJson(const QString& json);
    // As fromJson, from the stored form's UTF-8 bytes as an entry file holds them.
    static std::shared_ptr<IndexRecord> fromUtf8Json(std::string_view json);
    // Row values, as the index reads them.
    static std::shared_ptr<IndexRecord> fromRow(QString id, QString path, QString title, QString type,
                                                qint64 createDate, qint64 lastUpdateDate, int createYear,
                                                int createMonth, int createDay, bool active);

    QString className() const override { return QStringLiteral("IndexRecord"); }
    // Compact JSON of the common part.
    QString toJson() const override;

    // What a full-text search finds the record by besides its title (null when not known), or the
    // stored form to take it from when the index writes the row, off the UI thread.
    const QString& searchText() const { return _searchText; }
    const QString& searchSource() const { return _searchSource; }
    void setSearchSource(QString storedFormJson) { _searchSource = std::move(storedFormJson); }
    // What the agenda selects the record by, when read with the searchable text; otherwise taken
    // from the search source.
    const std::optional<std::vector<agenda_dates::AgendaDate>>& agendaDates() const { return _agendaDates; }
    // The completed flag the list pages select by, when read with the searchable text.
    const std::optional<bool>& completed() const { return _completed; }

private:
    QString _searchText;
    std::optional<std::vector<agenda_dates::AgendaDate>> _agendaDates;
    std::optional<bool> _completed;
    QString _searchSource;
};

using IndexRecordPtr = std::shared_ptr<IndexRecord>;

// Whether a stored form's "completed" member is true: what the tasks and projects pages select by.
bool isCompletedInStoredForm(const OrderedJson& form);
