/*
 * Edits a rich text document whose formatting is held as JSON attributes, with the visible look
 * derived from them. Text comes in as operations that DeltaDocument loads, and serialized() goes
 * the other way. The formatting commands change attributes through the delta functions and then
 * announce the change. Edits also mark a range of text that a zero timer restyles once control is
 * back in the event loop. _loading and _restyling mute both the announcements and the marking
 * while the code itself changes the document.
 */
#include "ui/widgets/editor/notes_text_edit.h"

#include "ui/widgets/editor/delta_document.h"
#include "ui/widgets/editor/delta_format.h"
#include "ui/widgets/snackbar.h"

#include "core/records/notes_document.h"

#include <QAbstractTextDocumentLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace {

using Json = NotesTextEdit::Json;

// A line carries at most one of these when set through _setExclusiveLine(). "indent" is not among
// them, so an indented list item turned into a quote stays indented.
const char* const kExclusiveLineKeys[] = { "header", "list", "code-block", "blockquote" };

bool isCheckItem(const Json& line)
{
    const QString type = delta::listType(line);
    return type == QLatin1String("checked") || type == QLatin1String("unchecked");
}

// A missing key reads as null, so comparing with a null value asks whether the attribute is
// absent.
Json valueOf(const Json& attributes, const std::string& key)
{
    const auto it = attributes.find(key);
    return it == attributes.end() ? Json() : *it;
}

// One value for the whole process: changing it changes the limit of every editor.
qsizetype maxTextBytesSetting = notes_document::kMaxTextBytes;

// The UTF-8 bytes of the texts the operations insert; embedded items count as one character.
qsizetype insertedBytes(const Json& operations)
{
    // An embedded item stands in the document as the object replacement character, which takes
    // three bytes in UTF-8. The text "né" followed by one embedded item thus gives 3 + 3 = 6.
    qsizetype size = 0;
    for (const Json& operation : operations) {
        const auto insert = operation.find("insert");
        if (insert == operation.end())
            continue;
        size += insert->is_string() ? static_cast<qsizetype>(insert->get_ref<const std::string&>().size()) : 3;
    }
    return size;
}

} // namespace

const QString NotesTextEdit::kMimeType = QStringLiteral("application/x-orlyth-notes");

NotesTextEdit::NotesTextEdit(QWidget* parent)
    : QTextEdit(parent)
{
    setAcceptRichText(true);
    delta::registerObjectHandlers(*document());
    connect(document(), &QTextDocument::contentsChange, this, &NotesTextEdit::_onContentsChange);
    // Cursor and selection moves count as changes too, so one keystroke may emit changed() more
    // than once and a receiver cannot take it as proof that the text differs.
    connect(this, &QTextEdit::textChanged, this, &NotesTextEdit::_emitChanged);
    connect(this, &QTextEdit::cursorPositionChanged, this, &NotesTextEdit::_emitChanged);
    connect(this, &QTextEdit::selectionChanged, this, &NotesTextEdit::_emitChanged);
}

qsizetype NotesTextEdit::maxTextBytes()
{
    return maxTextBytesSetting;
}

void NotesTextEdit::setMaxTextBytes(qsizetype bytes)
{
    maxTextBytesSetting = bytes;
}

void NotesTextEdit::loadText(const QString& text)
{
    // Parsing comes first because it may throw: at this point the document, the undo history and
    // _loading are still untouched.
    const Json operations = DeltaDocument::parse(text);
    _loading = true;
    // Switching undo off drops the history, so Undo cannot bring back the text of the note shown
    // before.
    document()->setUndoRedoEnabled(false);
    DeltaDocument::load(*document(), operations);
    document()->setUndoRedoEnabled(true);
    QTextCursor start(document());
    setTextCursor(start);
    _loading = false;
}

void NotesTextEdit::reloadText(const QString& text)
{
    // Plain numbers: a cursor would follow the replacement to the start.
    const int anchor = textCursor().anchor();
    const int position = textCursor().position();
    const int scroll = verticalScrollBar()->value();
    // A record without notes has the empty document.
    loadText(text.isEmpty() ? QStringLiteral(R"([{"insert":"\n"}])") : text);
    // loadText() has just cleared the flag; it is set again so that restoring the cursor stays
    // silent as well.
    _loading = true;
    // The character count includes the final paragraph separator, so the last valid position is
    // one less. For "abc" the count is 4 and the end is 3; an old position of 10 becomes 3.
    const int end = document()->characterCount() - 1;
    QTextCursor after(document());
    // The anchor is set before the position, so a selection made backwards keeps its direction.
    after.setPosition(qBound(0, anchor, end));
    after.setPosition(qBound(0, position, end), QTextCursor::KeepAnchor);
    setTextCursor(after);
    // This must follow setTextCursor(), which scrolls to make the cursor visible.
    verticalScrollBar()->setValue(scroll);
    _loading = false;
}

QString NotesTextEdit::serialized() const
{
    return DeltaDocument::toText(*document());
}

Json NotesTextEdit::typingAttributes() const
{
    return delta::inlineAttributes(currentCharFormat());
}

Json NotesTextEdit::lineAttributesAtCursor() const
{
    return delta::lineAttributes(textCursor().blockFormat());
}

bool NotesTextEdit::hasInline(const std::string& key, const Json& value) const
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return valueOf(typingAttributes(), key) == value;
    return delta::everyRun(cursor, [&](const Json& attributes) { return valueOf(attributes, key) == value; });
}

void NotesTextEdit::toggleInline(const std::string& key, const Json& value)
{
    // Null means "remove the attribute". The value is compared, not just the key, so toggling a
    // second colour over a first one replaces it.
    setInline(key, hasInline(key, value) ? Json() : value);
}

void NotesTextEdit::setInline(const std::string& key, const Json& value)
{
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection()) {
        delta::setInlineAttribute(cursor, key, value);
    } else {
        // Without a selection only the format of the text typed next changes. The attributes are
        // edited first and the look is then rebuilt from them together with those of the line.
        QTextCharFormat format = currentCharFormat();
        Json attributes = delta::inlineAttributes(format);
        if (value.is_null())
            attributes.erase(key);
        else
            attributes[key] = value;
        delta::setInlineAttributes(format, attributes);
        setCurrentCharFormat(
            delta::styledCharFormat(format, lineAttributesAtCursor(), document()->defaultFont()));
    }
    // A change of the typing format alone leaves the document as it is, so textChanged does not
    // report it.
    _emitChanged();
}

void NotesTextEdit::clearInlineFormatting()
{
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection()) {
        delta::changeInlineAttributes(cursor, [](Json& attributes) { attributes = Json::object(); });
    } else {
        setCurrentCharFormat(
            delta::styledCharFormat(QTextCharFormat(), lineAttributesAtCursor(), document()->defaultFont()));
    }
    _emitChanged();
}

void NotesTextEdit::setHeader(int level)
{
    // Going back to normal text removes only the heading and leaves a list or quote in place,
    // whereas setting a level replaces them.
    if (level <= 0)
        _changeLines([](Json& line) { line.erase("header"); });
    else
        _setExclusiveLine("header", level);
}

void NotesTextEdit::toggleList(const QString& type)
{
    const QTextCursor cursor = textCursor();
    if (type == QLatin1String("checklist")) {
        // A check list has two stored values, so a mix of checked and unchecked items still counts
        // as a check list and is toggled off.
        if (delta::everyLine(cursor, isCheckItem)) {
            _changeLines([](Json& line) { line.erase("list"); });
            return;
        }
        _changeLines([](Json& line) {
            // Items that are already in a check list keep their tick. With one checked item and
            // one plain line selected, the first toggle leaves the item checked and makes the line
            // unchecked; the second takes both out of the list.
            if (isCheckItem(line))
                return;
            for (const char* key : kExclusiveLineKeys)
                line.erase(key);
            line["list"] = "unchecked";
        });
        return;
    }
    const Json value = type.toStdString();
    // A line of another list type does not match, so it is converted rather than cleared; a check
    // item that becomes a bullet loses its tick.
    if (delta::everyLine(cursor, [&](const Json& line) { return valueOf(line, "list") == value; }))
        _changeLines([](Json& line) { line.erase("list"); });
    else
        _setExclusiveLine("list", value);
}

void NotesTextEdit::toggleLineFlag(const std::string& key)
{
    if (delta::everyLine(textCursor(), [&](const Json& line) { return delta::isSet(line, key.c_str()); }))
        _changeLines([&](Json& line) { line.erase(key); });
    else
        _setExclusiveLine(key, true);
}

void NotesTextEdit::changeIndent(int step)
{
    _changeLines([step](Json& line) {
        // The step is relative to each line: levels 1 and 3 become 2 and 4 with a step of 1. Level
        // 0 is stored as no attribute at all, and going below it has no further effect.
        const int level = delta::indentLevel(line) + step;
        if (level > 0)
            line["indent"] = level;
        else
            line.erase("indent");
    });
}

QString NotesTextEdit::linkAtCursor() const
{
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return delta::textValue(typingAttributes(), "link");
    // A cursor reports the format of the character before it, so it must stand one past the start
    // to read the first selected character. For a selection from 5 to 9 it reads at 6. Links
    // further into the selection are not looked at.
    cursor.setPosition(cursor.selectionStart());
    cursor.movePosition(QTextCursor::NextCharacter);
    return delta::textValue(delta::inlineAttributes(cursor.charFormat()), "link");
}

void NotesTextEdit::applyLink(const QString& address)
{
    QTextCursor cursor = textCursor();
    // An empty address becomes null, which removes the attribute in the call at the end.
    const Json value = address.isEmpty() ? Json() : Json(address.toStdString());
    if (!cursor.hasSelection()) {
        const QString link = linkAtCursor();
        if (link.isEmpty()) {
            if (address.isEmpty())
                return;
            QTextCharFormat format = currentCharFormat();
            Json attributes = delta::inlineAttributes(format);
            attributes["link"] = value;
            delta::setInlineAttributes(format, attributes);
            cursor.insertText(
                address,
                delta::styledCharFormat(format, lineAttributesAtCursor(), document()->defaultFont()));
            setTextCursor(cursor);
            _emitChanged();
            return;
        }
        // Select the run of that link around the cursor.
        const int position = cursor.position();
        // A link with a bold word inside is split into several fragments, so touching fragments
        // with the same address are joined: 4 to 7 and 7 to 11 become 4 to 11. The same address
        // elsewhere in the line stays a separate run and is not changed.
        std::vector<std::pair<int, int>> runs;
        const QTextBlock block = cursor.block();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (delta::textValue(delta::inlineAttributes(fragment.charFormat()), "link") != link)
                continue;
            const int fragmentEnd = fragment.position() + fragment.length();
            if (!runs.empty() && runs.back().second == fragment.position())
                runs.back().second = fragmentEnd;
            else
                runs.emplace_back(fragment.position(), fragmentEnd);
        }
        // Both ends are included, because a cursor right behind the last character of a link still
        // has that link in its typing format.
        const auto run = std::find_if(runs.begin(), runs.end(), [position](const auto& range) {
            return range.first <= position && position <= range.second;
        });
        if (run == runs.end())
            return;
        const auto [start, end] = *run;
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
    }
    delta::setInlineAttribute(cursor, "link", value);
    _emitChanged();
}

bool NotesTextEdit::event(QEvent* event)
{
    // The window's Ctrl+I (import) must not take italic away from the editor.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Italic) || key->matches(QKeySequence::Bold)
            || key->matches(QKeySequence::Underline)) {
            // Once the override is accepted, Qt sends the key as a normal key press, and
            // keyPressEvent() toggles the format.
            event->accept();
            return true;
        }
    }
    return QTextEdit::event(event);
}

void NotesTextEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Bold)) {
        toggleInline("bold");
        return;
    }
    if (event->matches(QKeySequence::Italic)) {
        toggleInline("italic");
        return;
    }
    if (event->matches(QKeySequence::Underline)) {
        toggleInline("underline");
        return;
    }
    if (event->matches(QKeySequence::Find)) {
        emit findRequested();
        return;
    }
    if (event->matches(QKeySequence::InsertParagraphSeparator)) {
        _insertLineBreak();
        return;
    }
    const QTextCursor cursor = textCursor();
    if (event->key() == Qt::Key_Backspace && event->modifiers() == Qt::NoModifier && !cursor.hasSelection()
        && cursor.atBlockStart()) {
        // At the start of a list item or indented line, Backspace first takes the format away.
        const Json line = lineAttributesAtCursor();
        // One press takes away one thing, the list first and then a single indent level. A list
        // item at indent 2 needs three presses before the fourth reaches the base class and joins
        // the line to the one above.
        if (!delta::listType(line).isEmpty()) {
            _changeLines([](Json& attributes) { attributes.erase("list"); });
            return;
        }
        if (delta::indentLevel(line) > 0) {
            changeIndent(-1);
            return;
        }
    }
    QTextEdit::keyPressEvent(event);
}

void NotesTextEdit::mousePressEvent(QMouseEvent* event)
{
    // A click on a box is used up here, so it neither moves the cursor nor starts a selection.
    if (event->button() == Qt::LeftButton && _toggleCheckBoxAt(event->position().toPoint()))
        return;
    QTextEdit::mousePressEvent(event);
}

bool NotesTextEdit::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString href = anchorAt(help->pos());
        if (href.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), href, viewport());
        return true;
    }
    return QTextEdit::viewportEvent(event);
}

QMimeData* NotesTextEdit::createMimeDataFromSelection() const
{
    // The base class answers with a fixed list of formats, so its text forms are copied into a
    // plain QMimeData that can also carry the notes operations.
    const std::unique_ptr<QMimeData> base(QTextEdit::createMimeDataFromSelection());
    auto* data = new QMimeData;
    data->setText(base->text());
    data->setHtml(base->html());
    const QTextCursor cursor = textCursor();
    const Json operations
        = DeltaDocument::operations(*document(), cursor.selectionStart(), cursor.selectionEnd());
    data->setData(kMimeType, QByteArray::fromStdString(operations.dump()));
    return data;
}

bool NotesTextEdit::canInsertFromMimeData(const QMimeData* source) const
{
    return source->hasFormat(kMimeType) || source->hasText();
}

void NotesTextEdit::insertFromMimeData(const QMimeData* source)
{
    QTextCursor cursor = textCursor();
    // Stays unset both when the format is absent and when parsing fails; either case leads to the
    // plain text.
    std::optional<Json> operations;
    if (source->hasFormat(kMimeType)) {
        try {
            operations = DeltaDocument::parse(QString::fromUtf8(source->data(kMimeType)));
        } catch (const DeltaFormatError&) {
            // Not ours after all: take the plain text below.
        }
    }
    // Text from elsewhere comes in plain, in the format being typed.
    const QString plain = !operations && source->hasText() ? source->text() : QString();
    if (!operations && plain.isEmpty())
        return;

    // A note past the limit could no longer be saved: its entry file would be too large.
    QString replaced = cursor.selectedText();
    // The separator takes three bytes in UTF-8 but a line break takes one, as in _textBytes().
    // Without this, the replaced text would be counted too large and the paste could pass the
    // limit.
    replaced.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    const qsizetype pasted = operations ? insertedBytes(*operations) : notes_document::utf8Size(plain);
    // The selection is subtracted because the paste takes its place: 100 bytes with 4 selected and
    // 10 pasted make 106. Reaching the limit exactly is allowed.
    if (_textBytes() - notes_document::utf8Size(replaced) + pasted > maxTextBytes()) {
        showSnackbar(this, tr("Not pasted: the notes would hold more than %1 MB of text")
                               .arg(static_cast<double>(maxTextBytes()) / (1024 * 1024), 0, 'g', 3));
        return;
    }

    if (operations)
        DeltaDocument::insert(cursor, *operations);
    else
        cursor.insertText(plain, currentCharFormat());
    // textCursor() returned a copy, so the editor's own cursor has to be set to where the paste
    // ended.
    setTextCursor(cursor);
    ensureCursorVisible();
}

void NotesTextEdit::_setExclusiveLine(const std::string& key, const Json& value)
{
    _changeLines([&](Json& line) {
        // The key itself is erased too, then set anew, so whatever kind the line had before, just
        // this one is left.
        for (const char* other : kExclusiveLineKeys)
            line.erase(other);
        line[key] = value;
    });
}

// The line commands all end here. It works on the editor's current cursor and announces a change
// even if no line turned out different.
void NotesTextEdit::_changeLines(const std::function<void(Json&)>& change)
{
    delta::changeLineAttributes(textCursor(), change);
    _emitChanged();
}

void NotesTextEdit::_insertLineBreak()
{
    QTextCursor cursor = textCursor();
    // Removing the selection and adding the line form one edit block, so a single Undo takes back
    // both.
    cursor.beginEditBlock();
    if (cursor.hasSelection())
        cursor.removeSelectedText();
    const Json line = delta::lineAttributes(cursor.blockFormat());
    const bool structured = !delta::listType(line).isEmpty() || delta::isSet(line, "blockquote")
        || delta::isSet(line, "code-block");
    // A block's length includes its separator, so 1 means an empty line. The check comes after the
    // removal, so it also holds for a line whose whole text was selected.
    if (structured && cursor.block().length() == 1) {
        // Enter on an empty item ends the list, quote or code block instead of adding a line.
        cursor.endEditBlock();
        _changeLines([](Json& attributes) {
            for (const char* key : { "list", "blockquote", "code-block", "indent" })
                attributes.erase(key);
        });
        return;
    }
    Json next = line;
    // At the end of a line a new one begins: text after a heading is normal and the next check
    // item starts unchecked. In the middle the line is split, and both halves keep the heading or
    // the tick.
    if (cursor.atBlockEnd()) {
        next.erase("header");
        if (delta::listType(next) == QLatin1String("checked"))
            next["list"] = "unchecked";
    }
    // The new line starts from blank formats that receive only the attributes. Its look is built
    // from the attributes of the new line, so the look of a heading is not carried on below it.
    QTextBlockFormat blockFormat;
    delta::setLineAttributes(blockFormat, next);
    QTextCharFormat charFormat;
    delta::setInlineAttributes(charFormat, delta::inlineAttributes(cursor.charFormat()));
    cursor.insertBlock(blockFormat, delta::styledCharFormat(charFormat, next, document()->defaultFont()));
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

bool NotesTextEdit::_toggleCheckBoxAt(const QPoint& viewportPosition)
{
    // cursorForPosition() gives the nearest text position, so a click in the margin beside an item
    // still finds that item's line.
    const QTextBlock block = cursorForPosition(viewportPosition).block();
    const Json line = delta::lineAttributes(block.blockFormat());
    if (!isCheckItem(line) || !block.layout() || block.layout()->lineCount() == 0)
        return false;
    // The layout measures in document coordinates, while the click is relative to the visible
    // area; the scroll offsets bridge the two.
    const QPointF point(viewportPosition.x() + horizontalScrollBar()->value(),
                        viewportPosition.y() + verticalScrollBar()->value());
    const QRectF blockRect = document()->documentLayout()->blockBoundingRect(block);
    const QTextLine firstLine = block.layout()->lineAt(0);
    const qreal textStart = blockRect.left() + firstLine.x();
    const qreal top = blockRect.top() + firstLine.y();
    // The box area is a strip left of the text, two line heights wide and as high as the first
    // line. With the text starting at 60 and a line height of 20, x from 20 up to but not
    // including 60 hits.
    if (point.x() >= textStart || point.x() < textStart - 2 * firstLine.height() || point.y() < top
        || point.y() > top + firstLine.height())
        return false;
    QTextCursor cursor(block);
    const bool checked = delta::listType(line) == QLatin1String("checked");
    delta::setLineAttribute(cursor, "list", checked ? "unchecked" : "checked");
    _emitChanged();
    return true;
}

void NotesTextEdit::_onContentsChange(int position, int, int added)
{
    // Ignoring changes made while restyling keeps a restyle from scheduling the next one without
    // end.
    if (_loading || _restyling)
        return;
    if (!_restylePending) {
        _dirtyFrom = position;
        _dirtyTo = position + added;
        _restylePending = true;
        QTimer::singleShot(0, this, &NotesTextEdit::_restyleChangedText);
    } else {
        // Several changes before the timer fires share one restyle over their combined range.
        // Three characters added at 10 and then one at 4 give 4 to 13.
        _dirtyFrom = qMin(_dirtyFrom, position);
        _dirtyTo = qMax(_dirtyTo, position + added);
    }
}

void NotesTextEdit::_restyleChangedText()
{
    _restylePending = false;
    const int last = document()->characterCount() - 1;
    _restyling = true;
    QTextCursor cursor(document());
    // Joins the restyling to the edit that caused it, so Undo does not need an extra step for the
    // look.
    cursor.joinPreviousEditBlock();
    // The range was noted when the edits happened and later ones may have shortened the document,
    // so both ends are limited to its present size.
    delta::restyle(*document(), qBound(0, _dirtyFrom, last), qBound(0, _dirtyTo, last));
    cursor.endEditBlock();
    _restyling = false;
}

qsizetype NotesTextEdit::_textBytes() const
{
    qsizetype size = 0;
    // Each line counts one byte for its break: "ab" and "c" give 3 + 2, less one for the last
    // line, so 4.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        size += notes_document::utf8Size(block.text()) + 1;
    // The document's last line has no line break of its own.
    return std::max<qsizetype>(size - 1, 0);
}

void NotesTextEdit::_emitChanged()
{
    if (!_loading && !_restyling)
        emit changed();
}
