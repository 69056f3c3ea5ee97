#pragma once

#include <QFrame>
#include <QString>

#include <functional>
#include <memory>

class SimpleEditor;

// The "Notes" tab of a record: a card holding a SimpleEditor bound to one record's notes text.
// The notes are loaded when the view is made, which never reports a change (so opening a record
// does not save it); every change the editor reports is kept as the view's notes and handed to
// onChange, which stores it in the record.
class NotesView final : public QFrame
{
    Q_OBJECT

public:
    using ChangeFunction = std::function<void(const QString& notes)>;

    static constexpr int kEditorHeight = 400;

    NotesView(QString notes, ChangeFunction onChange, QString id, QWidget* parent = nullptr);

    // For any record kind with notes() and setNotes(): the view keeps the record alive and
    // writes each change through its setter.
    template<typename RecordType>
    static NotesView* forRecord(std::shared_ptr<RecordType> record, QWidget* parent = nullptr)
    {
        const QString notes = record->notes();
        const QString id = record->id();
        return new NotesView(
            notes, [record = std::move(record)](const QString& text) { record->setNotes(text); }, id, parent);
    }

    const QString& id() const { return _id; }
    const QString& notes() const { return _notes; }
    SimpleEditor* editor() const { return _editor; }

private:
    void _changeListener(const QString& text);

    QString _id;
    QString _notes;
    ChangeFunction _onChange;
    SimpleEditor* _editor;
};
