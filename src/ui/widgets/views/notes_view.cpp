/*
 * Carries one notes text between its owner and a rich-text editor. Incoming text goes through
 * _show, which decides whether it is a notes document or plain text and sets the bar, the
 * read-only state and the editor to match. Outgoing text goes through _changeListener, which drops
 * it while _plainText is set and otherwise keeps it in _notes and passes it to _onChange.
 * convert() clears that flag and then sends the converted text out by the same path.
 */
#include "ui/widgets/views/notes_view.h"

#include "core/records/notes_document.h"
#include "ui/widgets/editor/notes_text_edit.h"
#include "ui/widgets/editor/simple_editor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

NotesView::NotesView(QString notes, ChangeFunction onChange, QString id, QWidget* parent)
    : QFrame(parent)
    , _id(std::move(id))
    , _notes(std::move(notes))
    , _onChange(std::move(onChange))
    , _editor(new SimpleEditor(_id, this))
    , _plainTextBar(new QFrame(this))
    , _plainTextNotice(new QLabel(tr("These notes were saved as plain text by another program. They are shown "
                                     "as they are and can be edited once converted to formatted notes."),
                                  _plainTextBar))
    , _convertButton(new QPushButton(tr("Convert"), _plainTextBar))
{
    setProperty("orlythRole", QStringLiteral("card"));
    _editor->setFixedHeight(kEditorHeight);

    _plainTextBar->setObjectName(QStringLiteral("plainTextNotesBar"));
    _plainTextNotice->setObjectName(QStringLiteral("plainTextNotesNotice"));
    _plainTextNotice->setWordWrap(true);
    _convertButton->setObjectName(QStringLiteral("convertNotesButton"));
    _convertButton->setProperty("orlythRole", QStringLiteral("textButton"));
    _convertButton->setToolTip(tr("Keep the text and make it editable formatted notes"));
    _convertButton->setAutoDefault(false);
    _convertButton->setCursor(Qt::PointingHandCursor);
    auto* barLayout = new QHBoxLayout(_plainTextBar);
    barLayout->setContentsMargins(8, 4, 8, 4);
    barLayout->addWidget(_plainTextNotice, 1);
    barLayout->addWidget(_convertButton);
    connect(_convertButton, &QPushButton::clicked, this, &NotesView::convert);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(_plainTextBar);
    layout->addWidget(_editor);
    layout->addStretch(1);

    connect(_editor, &SimpleEditor::changed, this, &NotesView::_changeListener);
    _show(_notes, false);
}

// The delegated constructor gets a copy of the write function and leaves the record and the read
// function in place for the body to move from.
NotesView::NotesView(RecordText notes, QWidget* parent)
    : NotesView(notes.read(), notes.write, notes.record->id(), parent)
{
    // The read and write functions made by RecordText::of hold a bare pointer, so the view must
    // own the record while they can run.
    _record = std::move(notes.record);
    _follower.emplace(*_record, [this, read = std::move(notes.read)] { showNotes(read()); });
}

void NotesView::showNotes(const QString& notes)
{
    // Text equal to what the view holds stops here, before the editor is refilled.
    if (notes == _notes)
        return;
    _notes = notes;
    _show(notes, true);
}

void NotesView::_show(const QString& notes, bool keepCursor)
{
    _plainText = !notes_document::isDocument(notes);
    _plainTextBar->setVisible(_plainText);
    _editor->textEdit()->setReadOnly(_plainText);
    // Plain text is shown through a document holding it, so the editor never sees it as damaged.
    const QString document = _plainText ? notes_document::fromPlainText(notes) : notes;
    if (keepCursor)
        _editor->showContent(document);
    else
        _editor->setContent(document);
}

void NotesView::convert()
{
    if (!_plainText)
        return;
    // The editor needs no refill, because _show already gave it this same conversion of _notes.
    const QString document = notes_document::fromPlainText(_notes);
    // Must be cleared before _changeListener runs, or the converted document would be dropped
    // there.
    _plainText = false;
    _plainTextBar->hide();
    _editor->textEdit()->setReadOnly(false);
    _changeListener(document);
}

void NotesView::_changeListener(const QString& text)
{
    // Until converted, a moved cursor must not replace the other program's text.
    if (_plainText)
        return;
    _notes = text;
    if (!_onChange)
        return;
    // Going through edit() stops the record's change notice from refreshing this view for its own
    // write. A view made without a record has no follower and calls directly.
    if (_follower)
        _follower->edit([&] { _onChange(text); });
    else
        _onChange(text);
}
