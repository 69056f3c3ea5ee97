/*
 * Builds the card of a note, whose body consists solely of the tabs that addSharedTabs supplies.
 */
#include "ui/views/note_view.h"

#include "core/app/app_logger.h"
#include "ui/widgets/views/record_tabs.h"

NoteView::NoteView(std::shared_ptr<Note> note, bool expanded, QWidget* parent)
    : RecordView(note, expanded, kindLook(), parent)
    , _note(std::move(note))
{
    // Reads _note because the parameter was moved into it and is now null.
    getLogger(QStringLiteral("NoteView")).debug(QStringLiteral("NoteView: ") + _note->id());
}

RecordKindLook NoteView::kindLook()
{
    return { QStringLiteral("Note"), QStringLiteral("note"), true };
}

QWidget* NoteView::createContent()
{
    auto* tabs = new RecordTabs;
    tabs->addSharedTabs(_note);
    return tabs;
}
