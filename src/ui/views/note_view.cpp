#include "views/note_view.h"

NoteView::NoteView(std::shared_ptr<Note> note, bool expanded, QWidget* parent)
    : RecordView(note, expanded, kindLook(), parent)
    , _note(std::move(note))
{
}

RecordKindLook NoteView::kindLook()
{
    return { QStringLiteral("Note"), QStringLiteral("note"), true };
}
