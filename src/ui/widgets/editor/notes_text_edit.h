#pragma once

#include <QString>
#include <QTextEdit>

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

// The editing area of the notes editor: a QTextEdit whose document is a notes document (see
// DeltaDocument), with the formatting operations the toolbar offers. Keeps the look of the text
// in step with its attributes after every edit, copies and pastes formatted text between notes,
// and toggles check-list items when their box is clicked.
class NotesTextEdit final : public QTextEdit
{
    Q_OBJECT

public:
    using Json = nlohmann::ordered_json;

    static const QString kMimeType;

    explicit NotesTextEdit(QWidget* parent = nullptr);

    // A paste that would make the notes' text longer than this many UTF-8 bytes is refused with a
    // brief message; notes_document::kMaxTextBytes unless a test makes it smaller.
    static qsizetype maxTextBytes();
    static void setMaxTextBytes(qsizetype bytes);

    // Replaces the document (undo history included) without emitting changed(). Throws
    // DeltaFormatError for a text that is not a notes document; the document is kept then.
    void loadText(const QString& text);
    // As loadText, for the same note changed elsewhere: the cursor, the selection and the scroll
    // position stay where they were, as far as the new text allows. An empty text empties it.
    void reloadText(const QString& text);
    QString serialized() const;

    // Attributes where text would be typed now, and of the cursor's line.
    Json typingAttributes() const;
    Json lineAttributesAtCursor() const;
    // Whether the selection (or, without one, the typing format) carries key == value.
    bool hasInline(const std::string& key, const Json& value) const;

    // Toolbar operations; each emits changed() once done.
    void toggleInline(const std::string& key, const Json& value = true);
    void setInline(const std::string& key, const Json& value);
    void clearInlineFormatting();
    // 1 to 3, or 0 for normal text (removes "header").
    void setHeader(int level);
    // "ordered", "bullet", or "checklist" (items start "unchecked").
    void toggleList(const QString& type);
    // "code-block" or "blockquote".
    void toggleLineFlag(const std::string& key);
    void changeIndent(int step);
    // The link address at the cursor, or empty.
    QString linkAtCursor() const;
    // Links the selection (or the link run under the cursor) to the address; an empty address
    // removes the link. Without a selection or link, inserts the address itself as a link.
    void applyLink(const QString& address);

signals:
    // An edit, a format change or a move of the cursor or selection; never while loading.
    void changed();
    // The user asked to find text in the note (Ctrl+F).
    void findRequested();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void _setExclusiveLine(const std::string& key, const Json& value);
    void _changeLines(const std::function<void(Json&)>& change);
    void _insertLineBreak();
    bool _toggleCheckBoxAt(const QPoint& viewportPosition);
    void _onContentsChange(int position, int removed, int added);
    void _restyleChangedText();
    void _emitChanged();
    qsizetype _textBytes() const;

    bool _loading = false;
    bool _restyling = false;
    bool _restylePending = false;
    int _dirtyFrom = 0;
    int _dirtyTo = 0;
};
