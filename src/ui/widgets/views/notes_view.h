#pragma once

#include "ui/widgets/views/record_follower.h"

#include <QFrame>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class SimpleEditor;

// The "Notes" tab of a record: a card holding a SimpleEditor bound to one record's notes text.
// The notes are loaded when the view is made, which never reports a change (so opening a record
// does not save it); every change the editor reports is kept as the view's notes and handed to
// onChange, which stores it in the record.
class NotesView final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotesView)

public:
    using ChangeFunction = std::function<void(const QString& notes)>;

    static constexpr int kEditorHeight = 400;

    NotesView(QString notes, ChangeFunction onChange, QString id, QWidget* parent = nullptr);
    // Bound to the record's notes: the view keeps the record alive, writes each change through its
    // setter, and shows at once the notes changed in another view of the record.
    explicit NotesView(RecordText notes, QWidget* parent = nullptr);

    // For any record kind with notes() and setNotes().
    template<typename RecordType>
    static NotesView* forRecord(const std::shared_ptr<RecordType>& record, QWidget* parent = nullptr)
    {
        return new NotesView(RecordText::of(record, &RecordType::notes, &RecordType::setNotes), parent);
    }

    const QString& id() const { return _id; }
    const QString& notes() const { return _notes; }
    SimpleEditor* editor() const { return _editor; }

    // Shows notes changed elsewhere, keeping the editor's cursor; reports no change.
    void showNotes(const QString& notes);

private:
    void _changeListener(const QString& text);

    QString _id;
    QString _notes;
    ChangeFunction _onChange;
    SimpleEditor* _editor;
    KSRecordPtr _record;
    std::optional<RecordFollower> _follower;
};
