#pragma once

#include <QColor>
#include <QString>
#include <QTextCharFormat>
#include <QTextFormat>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>

class QTextBlock;
class QTextBlockFormat;
class QTextCursor;
class QTextDocument;

// How a notes document lives inside a QTextDocument. Every text run carries the attributes of its
// operation, and every block the attributes of the line end that closes it, each as compact JSON
// in a format property; those properties are the truth that is written back. Everything visible
// (fonts, colours, lists, margins) is derived from them by restyle(), so attributes the editor
// does not know survive untouched. QtGui only.
namespace delta {

using Json = nlohmann::ordered_json;

enum Property : int {
    InlineAttributes = QTextFormat::UserProperty + 0x4F00,
    LineAttributes,
    // The stored "insert" object of an embedded item.
    EmbedValue,
    // A character a QTextDocument would turn into a block break ("\r", U+2029...), kept as an object.
    RawCharacter,
};

enum ObjectType : int {
    EmbedObject = QTextFormat::UserObject + 0x4F0,
    RawCharacterObject,
};

// The attributes of a run or of a line end; an empty object when there are none.
Json inlineAttributes(const QTextFormat& format);
void setInlineAttributes(QTextFormat& format, const Json& attributes);
Json lineAttributes(const QTextBlockFormat& format);
void setLineAttributes(QTextBlockFormat& format, const Json& attributes);

// "#" and the 32-bit ARGB value as eight upper-case hexadecimal digits.
QString colorText(const QColor& color);
// Reads "#AARRGGBB" and "#RRGGBB"; absent for anything else.
std::optional<QColor> parseColor(const QString& text);

// Values the editor understands; anything else is kept but not shown.
std::optional<int> headerLevel(const Json& lineAttributes);
QString listType(const Json& lineAttributes);
int indentLevel(const Json& lineAttributes);
bool isSet(const Json& attributes, const char* key);
QString textValue(const Json& attributes, const char* key);

// The format a run should have: its attribute properties plus the look derived from them and
// from its line's attributes.
QTextCharFormat styledCharFormat(const QTextFormat& source, const Json& lineAttributes,
                                 const QFont& baseFont);

// Makes the look of the blocks touching [from, to] (to < 0: the whole document) and the list
// structure of the whole document agree with the attribute properties. Changes only what differs.
void restyle(QTextDocument& document, int from = 0, int to = -1);

// Draws embedded items as small labelled boxes; idempotent.
void registerObjectHandlers(QTextDocument& document);

// Editing helpers for the toolbar. Each works on the selection of the cursor (runs) or on every
// block the cursor or its selection touches (lines), as one undo step, and restyles what changed.
void changeInlineAttributes(const QTextCursor& selection, const std::function<void(Json&)>& change);
void setInlineAttribute(const QTextCursor& selection, const std::string& key, const Json& value);
void changeLineAttributes(const QTextCursor& cursor, const std::function<void(Json&)>& change);
void setLineAttribute(const QTextCursor& cursor, const std::string& key, const Json& value);

// Whether every run in the selection (false when nothing is selected), or every line the cursor
// touches, passes the test.
bool everyRun(const QTextCursor& selection, const std::function<bool(const Json&)>& test);
bool everyLine(const QTextCursor& cursor, const std::function<bool(const Json&)>& test);

} // namespace delta
