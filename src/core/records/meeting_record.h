#pragma once

#include "core/records/embedded_item.h"
#include "core/records/ks_record.h"

// An action item kept inside a meeting; carried through loading and saving.
struct ActionItem : EmbeddedItem<ActionItem>
{
    static constexpr const char* kNameKey = "actionName";
    static constexpr const char* kOwner = "an action item";

    QString actionName;

    QString& nameField() { return actionName; }
    const QString& nameField() const { return actionName; }
    bool operator==(const ActionItem&) const = default;
};

// A meeting: agenda, notes, embedded action items; attendees and tasks are links.
class Meeting final : public KSRecord
{
public:
    explicit Meeting(Origin origin = Origin::New);

    const QString& agenda() const { return _agenda; }
    const QString& notes() const { return _notes; }
    const QList<ActionItem>& actionItems() const { return _actionItems; }

    void setNotes(const QString& notes);
    void setAgenda(const QString& agenda);
    void setActionItems(const QList<ActionItem>& items);

    QString className() const override { return QStringLiteral("Meeting"); }
    bool isStorable() const override { return true; }
    OrderedJson storedMap() const override;
    // Throws RecordFormatError naming the member that is wrong.
    void fromJson(const QString& json);
    void fromJson(const OrderedJson& map);

protected:
    void takeStoredFields(KSRecord& loaded) override;

private:
    QString _agenda;
    QString _notes;
    QList<ActionItem> _actionItems;
};

using MeetingPtr = std::shared_ptr<Meeting>;
