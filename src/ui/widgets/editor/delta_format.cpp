/*
 * Turns the JSON attributes stored in text and block formats into visible formatting, and edits
 * those attributes for a selection. Each look is rebuilt from an empty format by styledBlockFormat
 * or styledCharFormat, so a look whose attribute is gone disappears without being undone by hand.
 * restyle() first settles list membership with syncLists, then compares wanted and current formats
 * and writes just the differences. The change functions alter the attributes first and derive the
 * look afterwards, inside one edit block. Format changes are gathered before they are applied,
 * because applying them can split or merge the text fragments being walked.
 */
#include "ui/widgets/editor/delta_format.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextObjectInterface>

#include <set>
#include <vector>

namespace delta {

namespace {

const QColor kLinkColor(0x15, 0x65, 0xC0);
const QColor kQuoteColor(0x61, 0x61, 0x61);
const QColor kInlineCodeBackground(0xEE, 0xEE, 0xEE);
const QColor kCodeBlockBackground(0xF5, 0xF5, 0xF5);
constexpr qreal kQuoteMargin = 16;
// Indexed directly by the header level, so its length must match the range headerLevel() accepts;
// entry 0 only fills the place of "no header".
constexpr qreal kHeaderScale[] = { 1.0, 1.8, 1.45, 1.2 };

// Parsing runs with exceptions turned off, so malformed text gives a discarded value, which is not
// an object. Missing, malformed and non-object properties therefore all read as an empty object,
// and callers can use find() on the result without a check.
Json readJsonProperty(const QTextFormat& format, int property)
{
    const QString text = format.stringProperty(property);
    if (text.isEmpty())
        return Json::object();
    Json value = Json::parse(text.toStdString(), nullptr, false);
    return value.is_object() ? value : Json::object();
}

// Empty attributes remove the property instead of storing "{}". Formats are compared as a whole in
// restyle(), so a run without attributes must have one form only.
void writeJsonProperty(QTextFormat& format, int property, const Json& attributes)
{
    if (attributes.is_object() && !attributes.empty())
        format.setProperty(property, QString::fromStdString(attributes.dump()));
    else
        format.clearProperty(property);
}

const QStringList& monospaceFamilies()
{
    // The font database is asked once, on the first call, and the list is kept for the life of the
    // process. The generic family at the end is a fallback for when the system's families do not
    // match.
    static const QStringList families = [] {
        QStringList list = QFontDatabase::systemFont(QFontDatabase::FixedFont).families();
        list << QStringLiteral("monospace");
        return list;
    }();
    return families;
}

QTextListFormat::Style listStyle(const QString& type, int indent)
{
    if (type == QLatin1String("ordered"))
        return QTextListFormat::ListDecimal;
    // Check list items get a bullet style too; their box comes from the block marker set in
    // styledBlockFormat. The bullets repeat every three levels: indent 4 gives 4 % 3 = 1, a
    // circle. The indent must not be negative, which indentLevel() ensures.
    static const QTextListFormat::Style bullets[]
        = { QTextListFormat::ListDisc, QTextListFormat::ListCircle, QTextListFormat::ListSquare };
    return bullets[indent % 3];
}

QTextListFormat listFormat(const QString& type, int indent)
{
    QTextListFormat format;
    format.setStyle(listStyle(type, indent));
    // Stored indents start at 0 while the first visible list level in Qt is 1, so a stored indent
    // of 2 becomes list indent 3.
    format.setIndent(indent + 1);
    return format;
}

// Starts from an empty format and takes over just the line attributes and the list membership;
// other block properties of the source are dropped. That makes the result depend on the attributes
// alone, so a second restyle finds nothing to change.
QTextBlockFormat styledBlockFormat(const QTextBlockFormat& source)
{
    QTextBlockFormat format;
    const Json attributes = lineAttributes(source);
    setLineAttributes(format, attributes);
    if (const auto header = headerLevel(attributes))
        format.setHeadingLevel(*header);
    const QString list = listType(attributes);
    if (list == QLatin1String("checked"))
        format.setMarker(QTextBlockFormat::MarkerType::Checked);
    else if (list == QLatin1String("unchecked"))
        format.setMarker(QTextBlockFormat::MarkerType::Unchecked);
    // A list line gets its indent from the list format, so setting the block indent as well would
    // push it in twice.
    if (list.isEmpty() && indentLevel(attributes) > 0)
        format.setIndent(indentLevel(attributes));
    if (isSet(attributes, "code-block"))
        format.setBackground(kCodeBlockBackground);
    if (isSet(attributes, "blockquote"))
        format.setLeftMargin(kQuoteMargin);
    // The object index ties the block to its QTextList. Without it, applying this format would
    // take the line out of the list syncLists has just put it in.
    if (source.hasProperty(QTextFormat::ObjectIndex))
        format.setObjectIndex(source.objectIndex());
    return format;
}

// Groups consecutive list lines into QTextLists the way nested lists read: a line joins the open
// list of its indent when the type matches; a line that is not a list item closes every list.
void syncLists(QTextDocument& document)
{
    struct OpenList
    {
        QString type;
        QTextList* list = nullptr;
    };
    std::vector<OpenList> open;
    // Lists already given to a group in this pass. When a plain line is put into the middle of a
    // list, both halves still point to the same QTextList; the first half claims it and the second
    // has to get a new one, so its numbering starts again.
    std::set<QTextList*> claimed;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const Json attributes = lineAttributes(block.blockFormat());
        const QString type = listType(attributes);
        QTextList* current = block.textList();
        if (type.isEmpty()) {
            open.clear();
            if (current)
                current->remove(block);
            continue;
        }
        const int indent = indentLevel(attributes);
        // The slot index is the indent. Shrinking closes deeper lists and keeps shallower ones:
        // with indents 0, 1, 0 the third line rejoins the list of the first, but a later line at
        // indent 1 starts a new list. Growing over a skipped level leaves an empty slot there.
        open.resize(static_cast<size_t>(indent) + 1);
        OpenList& slot = open[static_cast<size_t>(indent)];
        if (!slot.list || slot.type != type) {
            const QTextListFormat wanted = listFormat(type, indent);
            // Keeping a matching list that nobody has claimed avoids needless document changes, so
            // a pass over lists that already agree leaves them alone.
            if (current && !claimed.contains(current) && current->format().style() == wanted.style()
                && current->format().indent() == wanted.indent()) {
                slot = { type, current };
            } else {
                QTextCursor cursor(block);
                slot = { type, cursor.createList(wanted) };
            }
            claimed.insert(slot.list);
        }
        // createList() has already put the current block into the new list, so this step serves
        // lines that join a list opened by an earlier line.
        if (block.textList() != slot.list)
            slot.list->add(block);
    }
}

// One handler serves both object types. The document layout reaches it through the
// QTextObjectInterface cast, which needs the Q_INTERFACES declaration and the moc include at the
// end.
class ObjectHandler final : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    using QObject::QObject;

    QSizeF intrinsicSize(QTextDocument*, int, const QTextFormat& format) override
    {
        // A raw character takes no space and is not painted, but it stays in the text as an object
        // so that it can be written back.
        if (format.objectType() != EmbedObject)
            return { 0, 0 };
        const QFontMetricsF metrics(format.toCharFormat().font());
        // The 8 extra units leave 4 on each side, since drawObject centres the same label in the
        // box.
        return { metrics.horizontalAdvance(label(format)) + 8, metrics.height() };
    }

    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int,
                    const QTextFormat& format) override
    {
        if (format.objectType() != EmbedObject)
            return;
        painter->save();
        painter->setPen(QColor(0x9E, 0x9E, 0x9E));
        painter->setBrush(QColor(0xEE, 0xEE, 0xEE));
        // The half-unit inset keeps the outline inside the rectangle reserved by intrinsicSize.
        painter->drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        painter->setPen(QColor(0x42, 0x42, 0x42));
        painter->setFont(format.toCharFormat().font());
        painter->drawText(rect, Qt::AlignCenter, label(format));
        painter->restore();
    }

private:
    // The label is the first key of the stored object, so {"image": "a.png"} shows as "[image]".
    // An absent or unreadable value shows as "[item]".
    static QString label(const QTextFormat& format)
    {
        const Json value = readJsonProperty(format, EmbedValue);
        const QString kind
            = value.empty() ? QStringLiteral("item") : QString::fromStdString(value.begin().key());
        return QStringLiteral("[%1]").arg(kind);
    }
};

// A pending character format for [position, position + length). Positions stay valid while a batch
// is applied, since changing formats does not move text.
struct FormatChange
{
    int position;
    int length;
    QTextCharFormat format;
};

} // namespace

Json inlineAttributes(const QTextFormat& format)
{
    return readJsonProperty(format, InlineAttributes);
}

void setInlineAttributes(QTextFormat& format, const Json& attributes)
{
    writeJsonProperty(format, InlineAttributes, attributes);
}

Json lineAttributes(const QTextBlockFormat& format)
{
    return readJsonProperty(format, LineAttributes);
}

void setLineAttributes(QTextBlockFormat& format, const Json& attributes)
{
    writeJsonProperty(format, LineAttributes, attributes);
}

// Alpha comes first and is always written: opaque red gives "#FFFF0000". The zero padding keeps
// eight digits when alpha is small.
QString colorText(const QColor& color)
{
    return QStringLiteral("#%1").arg(color.rgba(), 8, 16, QLatin1Char('0')).toUpper();
}

std::optional<QColor> parseColor(const QString& text)
{
    if (!text.startsWith(QLatin1Char('#')) || (text.size() != 9 && text.size() != 7))
        return std::nullopt;
    bool ok = false;
    const uint value = text.mid(1).toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    // Six digits carry no alpha and are taken as opaque, so "#1565C0" and "#FF1565C0" give the
    // same colour.
    return text.size() == 9 ? QColor::fromRgba(value) : QColor::fromRgb(value | 0xFF000000u);
}

std::optional<int> headerLevel(const Json& attributes)
{
    const auto it = attributes.find("header");
    if (it == attributes.end() || !it->is_number_integer())
        return std::nullopt;
    // Read as a wide integer before the range check, so a huge number is not cut down to a valid
    // level. The result is 1 to 3 or absent, which styledCharFormat relies on when it indexes
    // kHeaderScale.
    const auto level = it->get<long long>();
    if (level < 1 || level > 3)
        return std::nullopt;
    return static_cast<int>(level);
}

QString listType(const Json& attributes)
{
    const QString type = textValue(attributes, "list");
    static const QStringList known = { QStringLiteral("ordered"), QStringLiteral("bullet"),
                                       QStringLiteral("checked"), QStringLiteral("unchecked") };
    return known.contains(type) ? type : QString();
}

int indentLevel(const Json& attributes)
{
    const auto it = attributes.find("indent");
    if (it == attributes.end() || !it->is_number_integer())
        return 0;
    const auto level = it->get<long long>();
    // Values outside 1 to 64 count as no indent and are not clamped: 65 gives 0. The limit also
    // bounds the slots syncLists allocates, to 65 at most.
    return level > 0 && level <= 64 ? static_cast<int>(level) : 0;
}

bool isSet(const Json& attributes, const char* key)
{
    const auto it = attributes.find(key);
    // Only the JSON value true counts; 1 or "true" does not.
    return it != attributes.end() && it->is_boolean() && it->get<bool>();
}

QString textValue(const Json& attributes, const char* key)
{
    const auto it = attributes.find(key);
    if (it == attributes.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

// Builds the look of a run from its own attributes and those of its line, so a change to a line's
// header, quote or code block means its runs need new formats too. The visible properties of the
// source are not read.
QTextCharFormat styledCharFormat(const QTextFormat& source, const Json& line, const QFont& baseFont)
{
    QTextCharFormat format;
    if (source.objectType() != QTextFormat::NoObject)
        format.setObjectType(source.objectType());
    // The stored text is copied as it is, without parsing, so attributes unknown here keep their
    // exact form.
    if (source.hasProperty(InlineAttributes))
        format.setProperty(InlineAttributes, source.property(InlineAttributes));
    // Text typed right after an item inherits its format without its object type; only the item
    // itself keeps the item's value.
    if (source.objectType() == EmbedObject)
        format.setProperty(EmbedValue, source.property(EmbedValue));
    else if (source.objectType() == RawCharacterObject)
        format.setProperty(RawCharacter, source.property(RawCharacter));

    const Json attributes = inlineAttributes(source);
    const auto header = headerLevel(line);
    const bool codeBlock = isSet(line, "code-block");
    const QString link = textValue(attributes, "link");
    const bool code = isSet(attributes, "code");

    if (isSet(attributes, "bold") || header)
        format.setFontWeight(QFont::Bold);
    if (isSet(attributes, "italic"))
        format.setFontItalic(true);
    if (isSet(attributes, "underline") || !link.isEmpty())
        format.setFontUnderline(true);
    if (isSet(attributes, "strike"))
        format.setFontStrikeOut(true);
    if (code || codeBlock) {
        format.setFontFamilies(monospaceFamilies());
        format.setFontFixedPitch(true);
    }
    const QString script = textValue(attributes, "script");
    if (script == QLatin1String("sub"))
        format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    else if (script == QLatin1String("super"))
        format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);

    // The first match wins: the run's own colour, then the link colour, then the quote colour. A
    // colour that cannot be parsed falls through to the next choice.
    if (const auto color = parseColor(textValue(attributes, "color")))
        format.setForeground(*color);
    else if (!link.isEmpty())
        format.setForeground(kLinkColor);
    else if (isSet(line, "blockquote"))
        format.setForeground(kQuoteColor);
    if (const auto background = parseColor(textValue(attributes, "background")))
        format.setBackground(*background);
    else if (code)
        format.setBackground(kInlineCodeBackground);

    if (!link.isEmpty()) {
        format.setAnchor(true);
        format.setAnchorHref(link);
    }
    if (header) {
        const qreal scale = kHeaderScale[*header];
        // A QFont has its size either in points or in pixels, and the unused one is -1, so the
        // scale goes to whichever is set. A 10 point base with header 1 gives 18 points; a 13
        // pixel base with header 2 gives 18.85, rounded to 19.
        if (baseFont.pointSizeF() > 0)
            format.setFontPointSize(baseFont.pointSizeF() * scale);
        else if (baseFont.pixelSize() > 0)
            format.setProperty(QTextFormat::FontPixelSize, qRound(baseFont.pixelSize() * scale));
    }
    return format;
}

void restyle(QTextDocument& document, int from, int to)
{
    // Must come before the comparison below, because styledBlockFormat copies the object index
    // that this call sets. It covers the whole document, since a line's list depends on the lines
    // before it.
    syncLists(document);

    const QFont baseFont = document.defaultFont();
    QTextBlock block = document.findBlock(qMax(0, from));
    // A position past the end gives an invalid block that no block equals, so the walk then runs
    // to the end of the document.
    const QTextBlock last = to < 0 ? document.lastBlock() : document.findBlock(to);
    std::vector<std::pair<QTextBlock, QTextBlockFormat>> blockChanges;
    std::vector<FormatChange> charChanges;
    while (block.isValid()) {
        const QTextBlockFormat blockFormat = block.blockFormat();
        const QTextBlockFormat wantedBlock = styledBlockFormat(blockFormat);
        if (wantedBlock != blockFormat)
            blockChanges.emplace_back(block, wantedBlock);
        const Json line = lineAttributes(blockFormat);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat current = fragment.charFormat();
            QTextCharFormat wanted = styledCharFormat(current, line, baseFont);
            if (wanted != current)
                charChanges.push_back({ fragment.position(), fragment.length(), std::move(wanted) });
        }
        if (block == last)
            break;
        block = block.next();
    }
    // Leaving here keeps an empty edit block out of the way when the look already agrees.
    if (blockChanges.empty() && charChanges.empty())
        return;

    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (const auto& [changed, format] : blockChanges) {
        cursor.setPosition(changed.position());
        // Replaces the format instead of merging into it; a merge would leave properties that are
        // no longer wanted.
        cursor.setBlockFormat(format);
    }
    for (const auto& change : charChanges) {
        cursor.setPosition(change.position);
        cursor.setPosition(change.position + change.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(change.format);
    }
    cursor.endEditBlock();
}

void registerObjectHandlers(QTextDocument& document)
{
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    if (layout->handlerForObject(EmbedObject))
        return;
    // The document owns the handler. The registration itself belongs to the current layout, so a
    // document given another layout needs this call again.
    auto* handler = new ObjectHandler(&document);
    layout->registerHandler(EmbedObject, handler);
    layout->registerHandler(RawCharacterObject, handler);
}

void changeInlineAttributes(const QTextCursor& selection, const std::function<void(Json&)>& change)
{
    if (!selection.hasSelection())
        return;
    QTextDocument& document = *selection.document();
    const int start = selection.selectionStart();
    const int end = selection.selectionEnd();
    const QFont baseFont = document.defaultFont();
    std::vector<FormatChange> changes;
    // The end is exclusive: a block that starts exactly at the selection end is left out, unlike
    // in changeLineAttributes.
    for (QTextBlock block = document.findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        const Json line = lineAttributes(block.blockFormat());
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Clips the run to the selection. A run over 3 to 9 with a selection of 5 to 12 gives
            // 5 to 9, so the rest of the run keeps its attributes and Qt splits the fragment.
            const int from = qMax(start, fragment.position());
            const int to = qMin(end, fragment.position() + fragment.length());
            if (from >= to)
                continue;
            QTextCharFormat format = fragment.charFormat();
            Json attributes = inlineAttributes(format);
            // Called once for each selected piece with that piece's own attributes, so runs that
            // differ elsewhere keep their differences.
            change(attributes);
            setInlineAttributes(format, attributes);
            changes.push_back({ from, to - from, styledCharFormat(format, line, baseFont) });
        }
    }
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (const auto& item : changes) {
        cursor.setPosition(item.position);
        cursor.setPosition(item.position + item.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(item.format);
    }
    cursor.endEditBlock();
}

void setInlineAttribute(const QTextCursor& selection, const std::string& key, const Json& value)
{
    // A null value removes the key, so null itself is never stored through this function.
    changeInlineAttributes(selection, [&](Json& attributes) {
        if (value.is_null())
            attributes.erase(key);
        else
            attributes[key] = value;
    });
}

void changeLineAttributes(const QTextCursor& cursor, const std::function<void(Json&)>& change)
{
    QTextDocument& document = *cursor.document();
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    QTextCursor editor(&document);
    editor.beginEditBlock();
    // A selection that ends at the very start of a line still includes that line. Without a
    // selection, both ends are the cursor and one line changes.
    const QTextBlock last = document.findBlock(end);
    for (QTextBlock block = document.findBlock(start); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        Json attributes = lineAttributes(format);
        change(attributes);
        setLineAttributes(format, attributes);
        editor.setPosition(block.position());
        editor.setBlockFormat(format);
        if (block == last)
            break;
    }
    // The end is the position of the last block's separator, still inside that block: "abc" at 20
    // has length 4 and gives 23, where 24 would reach into the next line. Running inside the open
    // edit block makes attributes, lists and look undo together.
    restyle(document, document.findBlock(start).position(), last.position() + last.length() - 1);
    editor.endEditBlock();
}

void setLineAttribute(const QTextCursor& cursor, const std::string& key, const Json& value)
{
    changeLineAttributes(cursor, [&](Json& attributes) {
        if (value.is_null())
            attributes.erase(key);
        else
            attributes[key] = value;
    });
}

bool everyRun(const QTextCursor& selection, const std::function<bool(const Json&)>& test)
{
    if (!selection.hasSelection())
        return false;
    const QTextDocument& document = *selection.document();
    const int start = selection.selectionStart();
    const int end = selection.selectionEnd();
    // Stays false when the selection covers line breaks only, so a selection without runs does not
    // pass.
    bool any = false;
    for (QTextBlock block = document.findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.position() >= end || fragment.position() + fragment.length() <= start)
                continue;
            if (!test(inlineAttributes(fragment.charFormat())))
                return false;
            any = true;
        }
    }
    return any;
}

bool everyLine(const QTextCursor& cursor, const std::function<bool(const Json&)>& test)
{
    // Needs no such flag: a document has at least one block, so the test runs at least once.
    const QTextDocument& document = *cursor.document();
    const QTextBlock last = document.findBlock(cursor.selectionEnd());
    for (QTextBlock block = document.findBlock(cursor.selectionStart()); block.isValid();
         block = block.next()) {
        if (!test(lineAttributes(block.blockFormat())))
            return false;
        if (block == last)
            break;
    }
    return true;
}

} // namespace delta

#include "delta_format.moc"
