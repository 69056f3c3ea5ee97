#include "ui/widgets/views/notes_view.h"

#include "ui/widgets/editor/simple_editor.h"

#include <QVBoxLayout>

NotesView::NotesView(QString notes, ChangeFunction onChange, QString id, QWidget* parent)
    : QFrame(parent)
    , _id(std::move(id))
    , _notes(std::move(notes))
    , _onChange(std::move(onChange))
    , _editor(new SimpleEditor(_id, this))
{
    setProperty("orlythRole", QStringLiteral("card"));
    _editor->setFixedHeight(kEditorHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(_editor);
    layout->addStretch(1);

    connect(_editor, &SimpleEditor::changed, this, &NotesView::_changeListener);
    _editor->setContent(_notes);
}

NotesView::NotesView(RecordText notes, QWidget* parent)
    : NotesView(notes.read(), notes.write, notes.record->id(), parent)
{
    _record = std::move(notes.record);
    _follower.emplace(*_record, [this, read = std::move(notes.read)] { showNotes(read()); });
}

void NotesView::showNotes(const QString& notes)
{
    if (notes == _notes)
        return;
    _notes = notes;
    _editor->showContent(notes);
}

void NotesView::_changeListener(const QString& text)
{
    _notes = text;
    if (!_onChange)
        return;
    if (_follower)
        _follower->edit([&] { _onChange(text); });
    else
        _onChange(text);
}
