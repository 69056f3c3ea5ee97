#pragma once

#include "core/records/ks_record.h"

// An organization; its parent and its members are links.
class Organization final : public KSRecord
{
public:
    explicit Organization(Origin origin = Origin::New);

    const QString& description() const { return _description; }
    const QString& notes() const { return _notes; }

    void setDescription(const QString& description);
    void setNotes(const QString& notes);

    QString className() const override { return QStringLiteral("Organization"); }
    bool isStorable() const override { return true; }
    OrderedJson storedMap() const override;
    // Throws RecordFormatError naming the member that is wrong.
    void fromJson(const QString& json);
    void fromJson(const OrderedJson& map);

protected:
    void takeStoredFields(KSRecord& loaded) override;

private:
    QString _description;
    QString _notes;
};

using OrganizationPtr = std::shared_ptr<Organization>;
