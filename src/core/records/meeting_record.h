#pragma once

#include "records/ks_record.h"

// An action item kept inside a meeting; carried through loading and saving.
struct ActionItem
{
    ActionItem();

    QString id;
    bool isComplete = false;
    QString actionName;
    qint64 dueDate; // milliseconds since the Unix epoch
    bool isPriority = false;

    OrderedJson toMap() const;
    // Every member is required; throws RecordFormatError naming the one that is wrong.
    void fromMap(const OrderedJson& map);

    bool operator==(const ActionItem&) const = default;
};

// A meeting: agenda, notes, embedded action items; attendees and tasks are links.
class Meeting final : public KSRecord
{
public:
    Meeting();

    const QString& agenda() const { return _agenda; }
    const QString& notes() const { return _notes; }
    const QList<ActionItem>& actionItems() const { return _actionItems; }

    void setNotes(const QString& notes);

    QString className() const override { return QStringLiteral("Meeting"); }
    bool isStorable() const override { return true; }
    QString toJson() const override;
    // Throws RecordFormatError naming the member that is wrong.
    void fromJson(const QString& json);

private:
    QString _agenda;
    QString _notes;
    QList<ActionItem> _actionItems;
};

using MeetingPtr = std::shared_ptr<Meeting>;
