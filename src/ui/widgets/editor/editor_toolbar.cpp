/*
 * Builds a row of formatting controls for a NotesTextEdit and keeps them in step with the text at
 * its cursor. A click calls a command on the editor; the editor's signals then lead to
 * _updateState, which reads the attributes back and sets the buttons and the heading box. The
 * controls react to clicked and activated, which setting their state from code does not emit, so
 * this refresh cannot start another edit. Button names tie the two directions together: _addButton
 * stores each button under its name and _updateState looks it up by the same name.
 */
#include "ui/widgets/editor/editor_toolbar.h"

#include "ui/theme/icons.h"
#include "ui/widgets/editor/delta_format.h"
#include "ui/widgets/editor/notes_text_edit.h"
#include "ui/widgets/layout/flow_layout.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFrame>
#include <QInputDialog>
#include <QToolButton>

namespace {

// Also sets the height of the dividers, so they grow with the icons.
constexpr int kIconSize = 20;
// The bar under the toolbar stays light grey in every theme, so its icons stay dark.
const QColor kIconColor(0, 0, 0, 222);

} // namespace

EditorToolbar::EditorToolbar(NotesTextEdit* edit, QWidget* parent)
    : QWidget(parent)
    , _edit(edit)
{
    // Has to exist before the first control is made, since the buttons, dividers and heading box
    // are added through layout().
    new FlowLayout(this, 4);

    // Without a value the attribute is the boolean true; with one it is that string, so Subscript
    // passes "script" with "sub". The click handler outlives this constructor and keeps the bare
    // pointer, so value must be a string literal or otherwise live as long as the toolbar.
    const auto inlineToggle = [this](const QString& name, const QString& ligature, const QString& toolTip,
                                     const std::string& key, const char* value = nullptr) {
        QToolButton* button = _addButton(name, ligature, toolTip, true);
        connect(button, &QToolButton::clicked, this, [this, key, value] {
            _edit->toggleInline(key, value ? NotesTextEdit::Json(value) : NotesTextEdit::Json(true));
        });
    };
    inlineToggle(QStringLiteral("bold"), QStringLiteral("format_bold"), tr("Bold"), "bold");
    inlineToggle(QStringLiteral("italic"), QStringLiteral("format_italic"), tr("Italic"), "italic");
    inlineToggle(QStringLiteral("underline"), QStringLiteral("format_underlined"), tr("Underline"),
                 "underline");
    inlineToggle(QStringLiteral("strike"), QStringLiteral("format_strikethrough"), tr("Strikethrough"),
                 "strike");
    inlineToggle(QStringLiteral("code"), QStringLiteral("code"), tr("Inline code"), "code");
    // Both script buttons write the same key, so a run holds one of the two values and cannot be
    // both at once.
    inlineToggle(QStringLiteral("subscript"), QStringLiteral("subscript"), tr("Subscript"), "script", "sub");
    inlineToggle(QStringLiteral("superscript"), QStringLiteral("superscript"), tr("Superscript"), "script",
                 "super");
    connect(_addButton(QStringLiteral("color"), QStringLiteral("format_color_text"), tr("Text colour")),
            &QToolButton::clicked, this, [this] { _pickColor("color", tr("Text colour")); });
    connect(_addButton(QStringLiteral("background"), QStringLiteral("format_color_fill"),
                       tr("Background colour")),
            &QToolButton::clicked, this, [this] { _pickColor("background", tr("Background colour")); });
    connect(_addButton(QStringLiteral("clear"), QStringLiteral("format_clear"), tr("Clear formatting")),
            &QToolButton::clicked, _edit, &NotesTextEdit::clearInlineFormatting);
    _addDivider();

    _heading = new QComboBox(this);
    _heading->setObjectName(QStringLiteral("heading"));
    _heading->setToolTip(tr("Heading style"));
    _heading->setFocusPolicy(Qt::NoFocus);
    // The level is in the item data and not in the index: "Normal text" is at index 3 and holds 0.
    // Items can be reordered as long as each keeps its data.
    _heading->addItem(tr("Heading 1"), 1);
    _heading->addItem(tr("Heading 2"), 2);
    _heading->addItem(tr("Heading 3"), 3);
    _heading->addItem(tr("Normal text"), 0);
    layout()->addWidget(_heading);
    // activated fires for a choice by the user and not for setCurrentIndex, so _updateState can
    // move the box without changing the line's header.
    connect(_heading, &QComboBox::activated, this, [this](int index) {
        _edit->setHeader(_heading->itemData(index).toInt());
        _edit->setFocus(Qt::OtherFocusReason);
    });
    _addDivider();

    // The name is used three times: as the object name, as the key for _updateState and as the
    // argument of toggleList. Renaming a button here therefore also changes what the editor is
    // asked to do.
    const auto listToggle = [this](const QString& name, const QString& ligature, const QString& toolTip) {
        connect(_addButton(name, ligature, toolTip, true), &QToolButton::clicked, this,
                [this, name] { _edit->toggleList(name); });
    };
    listToggle(QStringLiteral("ordered"), QStringLiteral("format_list_numbered"), tr("Numbered list"));
    listToggle(QStringLiteral("bullet"), QStringLiteral("format_list_bulleted"), tr("Bulleted list"));
    listToggle(QStringLiteral("checklist"), QStringLiteral("checklist"), tr("Check list"));
    // A flag of the whole line, separate from the "code" attribute of a run that the inline code
    // button sets.
    connect(_addButton(QStringLiteral("code-block"), QStringLiteral("data_object"), tr("Code block"), true),
            &QToolButton::clicked, this, [this] { _edit->toggleLineFlag("code-block"); });
    _addDivider();

    connect(_addButton(QStringLiteral("blockquote"), QStringLiteral("format_quote"), tr("Block quote"), true),
            &QToolButton::clicked, this, [this] { _edit->toggleLineFlag("blockquote"); });
    connect(
        _addButton(QStringLiteral("indent"), QStringLiteral("format_indent_increase"), tr("Increase indent")),
        &QToolButton::clicked, this, [this] { _edit->changeIndent(1); });
    connect(_addButton(QStringLiteral("outdent"), QStringLiteral("format_indent_decrease"),
                       tr("Decrease indent")),
            &QToolButton::clicked, this, [this] { _edit->changeIndent(-1); });
    _addDivider();

    connect(_addButton(QStringLiteral("link"), QStringLiteral("link"), tr("Link"), true),
            &QToolButton::clicked, this, &EditorToolbar::_editLink);
    connect(_addButton(QStringLiteral("search"), QStringLiteral("search"), tr("Search")),
            &QToolButton::clicked, this, &EditorToolbar::searchRequested);
    connect(_addButton(QStringLiteral("cut"), QStringLiteral("content_cut"), tr("Cut")),
            &QToolButton::clicked, _edit, &QTextEdit::cut);
    connect(_addButton(QStringLiteral("copy"), QStringLiteral("content_copy"), tr("Copy")),
            &QToolButton::clicked, _edit, &QTextEdit::copy);
    connect(_addButton(QStringLiteral("paste"), QStringLiteral("content_paste"), tr("Paste")),
            &QToolButton::clicked, _edit, &QTextEdit::paste);

    connect(_edit, &NotesTextEdit::changed, this, &EditorToolbar::_updateState);
    // Also fires when the cursor just moves into text with another format, where the buttons must
    // change though the text did not.
    connect(_edit, &QTextEdit::currentCharFormatChanged, this, &EditorToolbar::_updateState);
    // Sets the first state, before any signal has come. It stays last because _updateState uses
    // _heading without a check and skips buttons that do not exist yet.
    _updateState();
}

// Registers the button under its name and returns it, so the caller can connect the click. Names
// must be unique: a second button with the same name would replace the first in _buttons, and the
// first would no longer be updated.
QToolButton* EditorToolbar::_addButton(const QString& name, const QString& ligature, const QString& toolTip,
                                       bool checkable)
{
    auto* button = new QToolButton(this);
    button->setObjectName(name);
    button->setIcon(icons::icon(ligature, kIconColor, kIconSize));
    button->setIconSize(QSize(kIconSize, kIconSize));
    button->setToolTip(toolTip);
    // The button shows only an icon, so the tool tip text doubles as its name for screen readers.
    button->setAccessibleName(toolTip);
    button->setAutoRaise(true);
    button->setCheckable(checkable);
    // Clicking a format keeps the keyboard focus, and so the selection, in the text.
    button->setFocusPolicy(Qt::NoFocus);
    layout()->addWidget(button);
    _buttons.insert(name, button);
    return button;
}

void EditorToolbar::_addDivider()
{
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedSize(1, kIconSize + 4);
    divider->setStyleSheet(QStringLiteral("color: #9E9E9E;"));
    layout()->addWidget(divider);
}

void EditorToolbar::_pickColor(const std::string& key, const QString& title)
{
    // The dialog opens with the colour in the typing attributes, or with black when there is none
    // or it cannot be parsed.
    const auto current = delta::parseColor(delta::textValue(_edit->typingAttributes(), key.c_str()));
    const QColor color
        = QColorDialog::getColor(current.value_or(Qt::black), this, title,
                                 QColorDialog::ShowAlphaChannel | QColorDialog::DontUseNativeDialog);
    // A cancelled dialog returns an invalid colour, and the text is then left alone. The alpha
    // channel offered by the dialog is kept in the stored text: red at alpha 0x80 becomes
    // "#80FF0000".
    if (color.isValid())
        _edit->setInline(key, delta::colorText(color).toStdString());
    _edit->setFocus(Qt::OtherFocusReason);
}

void EditorToolbar::_editLink()
{
    // Tells a cancelled dialog from a field the user emptied, as both return an empty string. An
    // emptied field is still passed on to applyLink.
    bool accepted = false;
    const QString address = QInputDialog::getText(this, tr("Link"), tr("Address:"), QLineEdit::Normal,
                                                  _edit->linkAtCursor(), &accepted)
                                .trimmed();
    if (accepted)
        _edit->applyLink(address);
    _edit->setFocus(Qt::OtherFocusReason);
    // The click has already flipped the checkable Link button. After a cancel no edit follows to
    // correct it, so the state is read back here.
    _updateState();
}

void EditorToolbar::_updateState()
{
    const auto check = [this](const QString& name, bool on) {
        // An unknown name gives a null pointer and is skipped without a message, so a misspelt
        // name shows up only as a button that never changes.
        if (QToolButton* button = _buttons.value(name))
            button->setChecked(on);
    };
    check(QStringLiteral("bold"), _edit->hasInline("bold", true));
    check(QStringLiteral("italic"), _edit->hasInline("italic", true));
    check(QStringLiteral("underline"), _edit->hasInline("underline", true));
    check(QStringLiteral("strike"), _edit->hasInline("strike", true));
    check(QStringLiteral("code"), _edit->hasInline("code", true));
    check(QStringLiteral("subscript"), _edit->hasInline("script", "sub"));
    check(QStringLiteral("superscript"), _edit->hasInline("script", "super"));
    check(QStringLiteral("link"), !_edit->linkAtCursor().isEmpty());

    const NotesTextEdit::Json line = _edit->lineAttributesAtCursor();
    const QString list = delta::listType(line);
    check(QStringLiteral("ordered"), list == QLatin1String("ordered"));
    check(QStringLiteral("bullet"), list == QLatin1String("bullet"));
    // The stored line has no "checklist" type; either state of an item lights this button.
    check(QStringLiteral("checklist"),
          list == QLatin1String("checked") || list == QLatin1String("unchecked"));
    check(QStringLiteral("code-block"), delta::isSet(line, "code-block"));
    check(QStringLiteral("blockquote"), delta::isSet(line, "blockquote"));
    // A line without a header, or with a level outside 1 to 3, looks up 0 and so shows "Normal
    // text".
    _heading->setCurrentIndex(_heading->findData(delta::headerLevel(line).value_or(0)));
}
