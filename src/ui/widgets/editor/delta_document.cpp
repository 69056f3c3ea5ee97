/*
 * Converts between a list of insert operations in JSON and a QTextDocument. Loading and inserting
 * walk the operations, write text and embeds through a cursor and put the attributes of each
 * newline on the block it ends. Reading back walks blocks and fragments and merges neighbouring
 * runs that have equal attributes. Content that a text document cannot hold as plain text travels
 * as object replacement characters, with the original value kept in a property of the character
 * format, so both directions must agree on these properties.
 */
#include "ui/widgets/editor/delta_document.h"

#include "ui/widgets/editor/delta_format.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <climits>

namespace {

using Json = DeltaDocument::Json;

// A QTextDocument would turn these into block breaks, so they are kept as invisible objects.
bool breaksBlocks(QChar ch)
{
    // The line feed is missing on purpose: load() and insert() split the text at it before a run
    // gets here.
    return ch == u'\r' || ch == QChar::ParagraphSeparator || ch == QChar(0xFDD0) || ch == QChar(0xFDD1);
}

// Missing attributes, or a value such as null that is not an object, count as no attributes.
Json attributesOf(const Json& operation)
{
    const auto it = operation.find("attributes");
    return it != operation.end() && it->is_object() ? *it : Json::object();
}

// Expects text without line feeds. Plain stretches go in whole and each special character becomes
// an object: "ab\rc" is inserted as "ab", an object holding "\r", and "c".
void insertRun(QTextCursor& cursor, const QString& text, const Json& attributes)
{
    QTextCharFormat format;
    delta::setInlineAttributes(format, attributes);
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!breaksBlocks(text[i]))
            continue;
        if (i > start)
            cursor.insertText(text.mid(start, i - start), format);
        QTextCharFormat raw = format;
        raw.setObjectType(delta::RawCharacterObject);
        raw.setProperty(delta::RawCharacter, QString(text[i]));
        cursor.insertText(QString(QChar::ObjectReplacementCharacter), raw);
        start = i + 1;
    }
    if (start < text.size())
        cursor.insertText(text.mid(start), format);
}

void insertEmbed(QTextCursor& cursor, const Json& value, const Json& attributes)
{
    QTextCharFormat format;
    delta::setInlineAttributes(format, attributes);
    format.setObjectType(delta::EmbedObject);
    // The value is stored as JSON text, which operations() parses again when it reads the
    // document.
    format.setProperty(delta::EmbedValue, QString::fromStdString(value.dump()));
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
}

void setCurrentLineAttributes(QTextCursor& cursor, const Json& attributes)
{
    QTextBlockFormat format = cursor.blockFormat();
    delta::setLineAttributes(format, attributes);
    cursor.setBlockFormat(format);
}

// Appends operations the way the editor component does: neighbouring text runs with equal
// attributes become one operation.
class OperationList final
{
public:
    void addText(const QString& text, const Json& attributes)
    {
        if (text.isEmpty())
            return;
        if (!_operations.empty()) {
            Json& last = _operations.back();
            Json& insert = last["insert"];
            // An embed in between keeps two texts apart, because its insert is not a string.
            if (insert.is_string() && sameAttributes(attributesOf(last), attributes)) {
                insert.get_ref<std::string&>() += text.toStdString();
                return;
            }
        }
        add(Json(text.toStdString()), attributes);
    }

    void addEmbed(const Json& value, const Json& attributes) { add(value, attributes); }

    // Moves the operations out, so the list is finished after this call.
    Json take() { return std::move(_operations); }

private:
    static bool sameAttributes(const Json& a, const Json& b)
    {
        // nlohmann::json sorts object keys, so the same attributes written in a different order
        // still compare as equal.
        return nlohmann::json(a) == nlohmann::json(b);
    }

    void add(Json insert, const Json& attributes)
    {
        Json operation = Json::object();
        operation["insert"] = std::move(insert);
        if (!attributes.empty())
            operation["attributes"] = attributes;
        _operations.push_back(std::move(operation));
    }

    Json _operations = Json::array();
};

} // namespace

Json DeltaDocument::parse(const QString& text)
{
    return notes_document::parse(text);
}

void DeltaDocument::load(QTextDocument& document, const Json& operations)
{
    document.clear();
    delta::registerObjectHandlers(document);
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    // Set after a newline whose next block has not been opened yet. The block is created only when
    // more content follows, so "a\nb\n" gives two blocks and no empty third one.
    bool lineEnded = false;
    const auto openLine = [&] {
        if (lineEnded)
            cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        lineEnded = false;
    };
    for (const Json& operation : operations) {
        const Json attributes = attributesOf(operation);
        const Json& insert = operation.at("insert");
        if (insert.is_object()) {
            openLine();
            insertEmbed(cursor, insert, attributes);
            continue;
        }
        const QString text = QString::fromStdString(insert.get<std::string>());
        qsizetype start = 0;
        // The index runs one past the end so that text after the last newline is also flushed.
        for (qsizetype i = 0; i <= text.size(); ++i) {
            const bool lineEnd = i < text.size() && text[i] == u'\n';
            if (!lineEnd && i < text.size())
                continue;
            if (i > start) {
                openLine();
                insertRun(cursor, text.mid(start, i - start), attributes);
            }
            if (lineEnd) {
                // For a newline directly after another one, this opens the empty line that the
                // second newline ends.
                openLine();
                // A newline's attributes describe the line before it, so they go on the current
                // block before the next one is opened.
                setCurrentLineAttributes(cursor, attributes);
                lineEnded = true;
            }
            start = i + 1;
        }
    }
    cursor.endEditBlock();
    delta::restyle(document);
}

void DeltaDocument::load(QTextDocument& document, const QString& text)
{
    load(document, parse(text));
}

// Covers the positions from "from" up to but not including "to"; a negative "to" means the end of
// the document. Fragments that cross a boundary are cut to the range.
Json DeltaDocument::operations(const QTextDocument& document, int from, int to)
{
    OperationList list;
    const int end = to < 0 ? INT_MAX : to;
    for (QTextBlock block = document.findBlock(qMax(0, from)); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int start = qMax(from, fragment.position());
            const int stop = qMin(end, fragment.position() + fragment.length());
            if (start >= stop)
                continue;
            const QTextCharFormat format = fragment.charFormat();
            const Json attributes = delta::inlineAttributes(format);
            const int length = stop - start;
            if (format.objectType() == delta::EmbedObject) {
                const Json value = Json::parse(format.stringProperty(delta::EmbedValue).toStdString());
                // Equal objects side by side can share one fragment, so each character of it
                // stands for one embed. The raw characters below are repeated for the same reason.
                for (int i = 0; i < length; ++i)
                    list.addEmbed(value, attributes);
            } else if (format.objectType() == delta::RawCharacterObject) {
                list.addText(format.stringProperty(delta::RawCharacter).repeated(length), attributes);
            } else {
                list.addText(fragment.text().mid(start - fragment.position(), length), attributes);
            }
        }
        // A block's length includes its separator: a block at 10 with length 6 ends its line at
        // 15. The last block is treated alike, so a full read ends with a newline.
        const int lineEnd = block.position() + block.length() - 1;
        if (lineEnd >= from && lineEnd < end)
            list.addText(QStringLiteral("\n"), delta::lineAttributes(block.blockFormat()));
    }
    return list.take();
}

QString DeltaDocument::toText(const QTextDocument& document)
{
    return QString::fromStdString(operations(document).dump());
}

void DeltaDocument::insert(QTextCursor& cursor, const Json& operations)
{
    QTextDocument& document = *cursor.document();
    delta::registerObjectHandlers(document);
    cursor.beginEditBlock();
    if (cursor.hasSelection())
        cursor.removeSelectedText();
    // Taken after the selection is removed, since the removal moves the cursor to where the new
    // content begins.
    const int start = cursor.position();
    // Holds the line attributes of the block being split, for the text that ends up behind the
    // inserted newlines. Inserting "a\nb" between "x" and "y" gives "xa" with the newline's
    // attributes and "by" with the old ones.
    QTextBlockFormat rest;
    delta::setLineAttributes(rest, delta::lineAttributes(cursor.blockFormat()));
    for (const Json& operation : operations) {
        const Json attributes = attributesOf(operation);
        const Json& insert = operation.at("insert");
        if (insert.is_object()) {
            insertEmbed(cursor, insert, attributes);
            continue;
        }
        const QString text = QString::fromStdString(insert.get<std::string>());
        // Splitting gives one piece more than there are newlines, so every piece but the first has
        // a newline before it; "a\n" yields "a" and an empty piece.
        const QStringList lines = text.split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0) {
                // This has to come before insertBlock(), which moves the cursor into the new
                // block.
                setCurrentLineAttributes(cursor, attributes);
                cursor.insertBlock(rest, QTextCharFormat());
            }
            if (!lines[i].isEmpty())
                insertRun(cursor, lines[i], attributes);
        }
    }
    // Limited to the inserted range and kept inside the edit block, so undo treats it as one step
    // with the insertion.
    delta::restyle(document, start, cursor.position());
    cursor.endEditBlock();
}
