#pragma once

#include "core/records/note_record.h"
#include "ui/views/record_view.h"

// The card of a note; its body has the tabs "Notes", "Attachments" and "Links".
class NoteView : public RecordView
{
    Q_OBJECT

public:
    explicit NoteView(std::shared_ptr<Note> note, bool expanded = false, QWidget* parent = nullptr);

    static RecordKindLook kindLook();
    std::shared_ptr<Note> note() const { return _note; }

protected:
    QWidget* createContent() override;

private:
    std::shared_ptr<Note> _note;
};
