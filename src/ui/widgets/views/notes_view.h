#pragma once

#include "ui/widgets/views/record_follower.h"

#include <QFrame>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class SimpleEditor;

// The "Notes" tab of a record: a card holding a SimpleEditor bound to one record's notes text.
// The notes are loaded when the view is made, which never reports a change (so opening a record
// does not save it); every change the editor reports is kept as the view's notes and handed to
// onChange, which stores it in the record. Notes that another program stored as plain text (or
// damaged) are shown as that text, read-only, above a line that says so and a "Convert" button
// that stores them as a notes document with the same text; until then nothing is written.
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
    // Whether the notes are shown as plain text, waiting for "Convert".
    bool showsPlainText() const { return _plainText; }
    QPushButton* convertButton() const { return _convertButton; }
    QLabel* plainTextNotice() const { return _plainTextNotice; }
    // Stores the plain-text notes as a notes document holding the same text, and lets them be edited.
    void convert();

    // Shows notes changed elsewhere, keeping the editor's cursor; reports no change.
    void showNotes(const QString& notes);

private:
    void _changeListener(const QString& text);
    // Shows the notes in the editor, as a document or as plain text.
    void _show(const QString& notes, bool keepCursor);

    QString _id;
    QString _notes;
    ChangeFunction _onChange;
    SimpleEditor* _editor;
    QFrame* _plainTextBar;
    QLabel* _plainTextNotice;
    QPushButton* _convertButton;
    bool _plainText = false;
    KSRecordPtr _record;
    std::optional<RecordFollower> _follower;
};
