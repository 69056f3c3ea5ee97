#pragma once

#include "core/records/ks_record.h"

// A free note: a title and the notes document.
class Note final : public KSRecord
{
public:
    explicit Note(Origin origin = Origin::New);

    const QString& notes() const { return _notes; }
    void setNotes(const QString& notes);

    QString className() const override { return QStringLiteral("Note"); }
    bool isStorable() const override { return true; }
    OrderedJson storedMap() const override;
    // Throws RecordFormatError naming the member that is wrong.
    void fromJson(const QString& json);
    void fromJson(const OrderedJson& map);

protected:
    void takeStoredFields(KSRecord& loaded) override;

private:
    QString _notes;
};

using NotePtr = std::shared_ptr<Note>;
