#pragma once

#include <QString>
#include <QWidget>

class EditorToolbar;
class FindBar;
class NotesTextEdit;
class QToolButton;

// A rich-text notes editor: the editing area and a formatting toolbar that starts hidden and is
// shown with the small floating button at the top right (and hidden again with the arrow at the
// toolbar's end). It knows nothing of records: setContent() takes a serialized notes document,
// and changed() reports the whole serialized document after every edit, format change and move
// of the cursor or selection made by the user, never while content is being loaded.
class SimpleEditor final : public QWidget
{
    Q_OBJECT

public:
    // The key names the edited thing (the record id), so editors of different records stay apart.
    explicit SimpleEditor(QString key, QWidget* parent = nullptr);

    const QString& key() const { return _key; }

    // Replaces the document by the one the text describes; an empty text keeps the current one.
    // A text that is not a notes document is reported (an error-level sentence for the user, the
    // reason at warning level, logger "Main") and the current document stays.
    void setContent(const QString& text);
    // As setContent, for the same document changed elsewhere: the cursor and the scroll position
    // stay where they were, and an empty text empties the editor.
    void showContent(const QString& text);
    // The serialized document.
    QString content() const;

    bool toolbarShown() const { return _toolbarShown; }
    void setToolbarShown(bool shown);

    NotesTextEdit* textEdit() const { return _edit; }
    EditorToolbar* toolbar() const { return _toolbar; }
    FindBar* findBar() const { return _findBar; }
    QToolButton* showToolbarButton() const { return _showButton; }
    QToolButton* hideToolbarButton() const { return _hideButton; }

signals:
    void changed(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _load(const QString& text, bool keepCursor);
    void _placeShowButton();
    void _report();

    QString _key;
    bool _reportChanges = true;
    bool _toolbarShown = false;
    NotesTextEdit* _edit;
    QWidget* _toolbarBar;
    EditorToolbar* _toolbar;
    QToolButton* _hideButton;
    FindBar* _findBar;
    QToolButton* _showButton;
};
