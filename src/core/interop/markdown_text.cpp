/*
 * Converts between the notes format, a JSON array of insert operations with attributes, and
 * Markdown. Toward Markdown, the operations are first regrouped into lines, because a line's own
 * format sits on the operation that holds its line break; lines then become blocks joined by a
 * blank line, with neighbouring list items sharing one block. Toward notes, each source line is
 * matched against the block patterns, what remains is scanned for inline marks, and a builder
 * collects the operations. Both directions rely on the same conventions, which must change
 * together: the empty-line paragraph, the indent width, the coded characters in link targets and
 * the two forms of inline code.
 */
#include "core/interop/markdown_text.h"

#include "core/records/notes_document.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>

namespace markdown_text {

namespace {

using Json = nlohmann::ordered_json;

// A stretch of text without a line break, with the attributes of the operation it came from.
struct Run
{
    QString text;
    Json attributes;
};

// The attributes here come from the operation that holds the line break, so they carry line
// formats such as header or list; inline formats stay with each run.
struct Line
{
    QList<Run> runs;
    Json attributes;
};

// A missing key, null and false count as not set; any other value counts as set, even 0 or an
// empty string.
bool isSet(const Json& attributes, const char* key)
{
    const auto found = attributes.find(key);
    return found != attributes.end() && !found->is_null() && !(found->is_boolean() && !found->get<bool>());
}

// A value that is not a string gives the same empty result as a missing key.
QString textOf(const Json& attributes, const char* key)
{
    const auto found = attributes.find(key);
    return found != attributes.end() && found->is_string() ? QString::fromStdString(found->get<std::string>())
                                                           : QString();
}

// Splits the inserted text at its line breaks. For "a\nb", "a" joins the open line, the break
// closes that line with this operation's attributes, and "b" starts the next one. Inserts that are
// not strings are passed over.
QList<Line> linesOf(const Json& operations)
{
    // One open line from the start, so that lines.last() is valid for the first operation.
    QList<Line> lines(1);
    for (const Json& operation : operations) {
        const auto insert = operation.find("insert");
        if (insert == operation.end() || !insert->is_string())
            continue;
        const auto found = operation.find("attributes");
        const Json attributes = found != operation.end() && found->is_object() ? *found : Json::object();
        const QStringList parts = QString::fromStdString(insert->get<std::string>()).split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (!parts[i].isEmpty())
                lines.last().runs.append({ parts[i], attributes });
            if (i + 1 < parts.size()) {
                lines.last().attributes = attributes;
                lines.append(Line());
            }
        }
    }
    // Text that ends in a line break leaves an open line behind it, which would otherwise show up
    // as an extra empty line.
    if (lines.last().runs.isEmpty())
        lines.removeLast();
    return lines;
}

QString escaped(const QString& text)
{
    static const QString marks = QStringLiteral("\\`*_[]<>~#|");
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (marks.contains(c))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// Markdown joins blank lines into one paragraph break; an empty line of a note is written as a
// paragraph of this alone, which renders empty and reads back as the empty line.
const QString kEmptyLine = QStringLiteral("&nbsp;");

// A line that would start a list or a heading of its own shows its first mark as text.
QString escapedLineStart(const QString& line)
{
    // Text that happens to equal the empty-line marker gets a backslash, so that toNotes does not
    // take it for an empty line.
    if (line == kEmptyLine)
        return QLatin1Char('\\') + line;
    // The backslash goes between the number and its mark: "12. x" becomes "12\. x".
    static const QRegularExpression numbered(QStringLiteral("^(\\s*\\d+)([.)])"));
    if (line.startsWith(QLatin1Char('-')) || line.startsWith(QLatin1Char('+'))
        || line.startsWith(QLatin1Char('=')))
        return QLatin1Char('\\') + line;
    const QRegularExpressionMatch match = numbered.match(line);
    if (!match.hasMatch())
        return line;
    return match.captured(1) + QLatin1Char('\\') + line.mid(match.capturedLength(1));
}

// A backtick in the text would close a single-backtick span early, so such text gets two backticks
// with a space inside each pair. addInline looks for exactly these delimiters.
QString inlineCode(const QString& text)
{
    if (!text.contains(QLatin1Char('`')))
        return QLatin1Char('`') + text + QLatin1Char('`');
    return QStringLiteral("`` ") + text + QStringLiteral(" ``");
}

QString runText(const Run& run)
{
    // Code comes first and returns at once: nothing is escaped inside a code span, and the run's
    // other formats are not written.
    if (isSet(run.attributes, "code"))
        return inlineCode(run.text);
    QString text = escaped(run.text);
    const QString link = textOf(run.attributes, "link");
    if (!link.isEmpty()) {
        QString target = link;
        // A space or a parenthesis would end the target early: "a (1)" becomes "a%20%281%29".
        // addInline turns the three codes back.
        target.replace(QLatin1Char(' '), QStringLiteral("%20"))
            .replace(QLatin1Char('('), QStringLiteral("%28"))
            .replace(QLatin1Char(')'), QStringLiteral("%29"));
        text = QStringLiteral("[%1](%2)").arg(text, target);
    }
    // Markdown's emphasis may not begin or end with a space: those stay outside the marks.
    qsizetype start = 0;
    while (start < text.size() && text[start].isSpace())
        ++start;
    // A run of nothing but spaces has no text to put marks around.
    if (start == text.size())
        return text;
    qsizetype end = text.size();
    while (end > start && text[end - 1].isSpace())
        --end;
    // For a bold " hi " the core is "hi" and the result is " **hi** ".
    QString core = text.mid(start, end - start);
    // Strike goes innermost and bold outermost, so bold italic text becomes "***x***". The marks
    // enclose a whole link, never just its label.
    if (isSet(run.attributes, "strike"))
        core = QStringLiteral("~~") + core + QStringLiteral("~~");
    if (isSet(run.attributes, "italic"))
        core = QLatin1Char('*') + core + QLatin1Char('*');
    if (isSet(run.attributes, "bold"))
        core = QStringLiteral("**") + core + QStringLiteral("**");
    return text.left(start) + core + text.mid(end);
}

QString lineText(const Line& line)
{
    QString text;
    for (const Run& run : line.runs)
        text += runText(run);
    return text;
}

// Levels are held to 0 to 8, the same ceiling as in indentOfSpaces; a missing or non-integer value
// is level 0.
int indentOf(const Json& attributes)
{
    const auto found = attributes.find("indent");
    return found != attributes.end() && found->is_number_integer() ? std::clamp(found->get<int>(), 0, 8) : 0;
}

// Builds a notes document operation by operation, merging neighbours of equal attributes.
class DocumentBuilder
{
public:
    void text(const QString& text, const Json& attributes)
    {
        if (!text.isEmpty())
            _append(text, attributes);
    }
    // The line's format travels on its line break, which is where linesOf looks for it.
    void lineEnd(const Json& attributes) { _append(QStringLiteral("\n"), attributes); }
    Json operations() const { return _operations; }

private:
    // Joins the text to the last operation when the attributes are equal; an operation without an
    // attributes member equals an empty set. Plain "a" and a plain line end thus become the single
    // insert "a\n".
    void _append(const QString& text, const Json& attributes)
    {
        if (!_operations.empty()) {
            Json& last = _operations.back();
            const auto lastAttributes = last.find("attributes");
            const bool same
                = lastAttributes == last.end() ? attributes.empty() : *lastAttributes == attributes;
            if (same) {
                last["insert"] = last["insert"].get<std::string>() + text.toStdString();
                return;
            }
        }
        Json operation = Json::object();
        operation["insert"] = text.toStdString();
        // An empty set is left out altogether, which is why the comparison above treats a missing
        // member as empty.
        if (!attributes.empty())
            operation["attributes"] = attributes;
        _operations.push_back(std::move(operation));
    }

    Json _operations = Json::array();
};

// The inline marks of one line: emphasis, strike, code, links and backslash escapes.
void addInline(DocumentBuilder& builder, const QString& line)
{
    // These flags describe the text being collected in `pending`. A mark must flush before it
    // flips a flag, or the text before the mark would take the format that begins after it.
    bool bold = false;
    bool italic = false;
    bool strike = false;
    QString pending;
    // Reads the flags at the moment of the call, through the reference capture; code and link are
    // passed in because they cover one piece of text only.
    const auto attributes = [&](bool code, const QString& link) {
        Json set = Json::object();
        if (bold)
            set["bold"] = true;
        if (italic)
            set["italic"] = true;
        if (strike)
            set["strike"] = true;
        if (code)
            set["code"] = true;
        if (!link.isEmpty())
            set["link"] = link.toStdString();
        return set;
    };
    const auto flush = [&] {
        builder.text(pending, attributes(false, QString()));
        pending.clear();
    };
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        // A backslash at the end of the line or before a letter, as in C:\temp, stays as text.
        if (c == QLatin1Char('\\') && i + 1 < line.size() && line[i + 1].isPunct()) {
            pending += line[++i];
        } else if (c == QLatin1Char('`')) {
            // The spaced double form needs its own closing mark, so that single backticks inside
            // it do not end the span.
            const bool doubled = line.mid(i, 3) == QStringLiteral("`` ");
            const QString close = doubled ? QStringLiteral(" ``") : QStringLiteral("`");
            const qsizetype start = i + (doubled ? 3 : 1);
            const qsizetype end = line.indexOf(close, start);
            // Without a closing mark the backtick is ordinary text, and scanning goes on with the
            // next character.
            if (end < 0) {
                pending += c;
                continue;
            }
            flush();
            builder.text(line.mid(start, end - start), attributes(true, QString()));
            // Stops on the last character of the closing mark, as the loop adds one: for "`ab`" at
            // 0, `end` is 3 and `i` becomes 3.
            i = end + close.size() - 1;
        } else if (c == QLatin1Char('[')) {
            // The label may hold backslash pairs, so an escaped "]" does not end it; the target
            // ends at the first ")". The match is anchored at this bracket: a link found further
            // on would make the skip below jump over the text in between.
            static const QRegularExpression link(
                QStringLiteral("\\[((?:[^\\]\\\\]|\\\\.)*)\\]\\(([^)\\s]*)\\)"));
            const QRegularExpressionMatch match = link.match(line, i, QRegularExpression::NormalMatch,
                                                             QRegularExpression::AnchorAtOffsetMatchOption);
            if (!match.hasMatch()) {
                pending += c;
                continue;
            }
            flush();
            // The label only loses its escapes and is not scanned for marks; its formats come from
            // the flags opened outside the link, which is how runText writes them.
            QString text = match.captured(1);
            static const QRegularExpression escape(QStringLiteral("\\\\([[:punct:]])"));
            text.replace(escape, QStringLiteral("\\1"));
            QString target = match.captured(2);
            target.replace(QStringLiteral("%20"), QStringLiteral(" "))
                .replace(QStringLiteral("%28"), QStringLiteral("("))
                .replace(QStringLiteral("%29"), QStringLiteral(")"));
            builder.text(text, attributes(false, target));
            i += match.capturedLength(0) - 1;
        } else if (line.mid(i, 2) == QStringLiteral("**") || line.mid(i, 2) == QStringLiteral("__")) {
            // Double marks are tested before single ones, since "**" would otherwise flip italic
            // twice and leave no format.
            flush();
            bold = !bold;
            ++i;
        } else if (line.mid(i, 2) == QStringLiteral("~~")) {
            flush();
            strike = !strike;
            ++i;
        } else if (c == QLatin1Char('*')
                   || (c == QLatin1Char('_') && (i == 0 || !line[i - 1].isLetterOrNumber() || italic))) {
            // An underscore inside a word, as in snake_case, is text unless italic is open, in
            // which case it closes it.
            flush();
            italic = !italic;
        } else {
            pending += c;
        }
    }
    // Writes what follows the last mark. A mark left open ends with the line, because the flags
    // are local to this call.
    flush();
}

// A multiple of four counts four spaces to a level, any other width two: 8 spaces give level 2,
// and 2 spaces give level 1. The multiple of four is what fromNotes writes.
int indentOfSpaces(qsizetype spaces)
{
    return int(std::min<qsizetype>(spaces % 4 == 0 ? spaces / 4 : spaces / 2, 8));
}

} // namespace

QString toNotes(const QString& markdown)
{
    static const QRegularExpression heading(QStringLiteral("^(#{1,6})\\s+(.*)$"));
    // Must be tried before the bullet pattern, which also matches "- [x] a" and would keep the box
    // as text.
    static const QRegularExpression check(QStringLiteral("^(\\s*)[-*+]\\s+\\[([ xX])\\]\\s+(.*)$"));
    static const QRegularExpression bullet(QStringLiteral("^(\\s*)[-*+]\\s+(.*)$"));
    static const QRegularExpression ordered(QStringLiteral("^(\\s*)\\d+[.)]\\s+(.*)$"));
    static const QRegularExpression quote(QStringLiteral("^>\\s?(.*)$"));
    // Captures the whole run of marks. The closing line must start with that same run, so a block
    // opened with "~~~~" can hold lines of three backticks.
    static const QRegularExpression fence(QStringLiteral("^(```+|~~~+)"));

    DocumentBuilder builder;
    QStringList lines = markdown.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (const auto open = fence.match(line); open.hasMatch()) {
            const Json code { { "code-block", true } };
            // Code lines go in unparsed. The loop stops at the closing fence, or at the end of the
            // text when there is none, and the outer loop's increment then steps over the fence.
            for (++i; i < lines.size() && !lines[i].startsWith(open.captured(1)); ++i) {
                builder.text(lines[i], Json::object());
                builder.lineEnd(code);
            }
            continue;
        }
        // A blank line only separates blocks; an empty line of the note arrives as the marker
        // tested next.
        if (line.trimmed().isEmpty())
            continue;
        if (line.trimmed() == kEmptyLine) {
            builder.lineEnd(Json::object());
            continue;
        }
        Json lineAttributes = Json::object();
        QString text = line;
        if (const auto match = heading.match(line); match.hasMatch()) {
            // The level is the number of marks: "## Plan" gives header 2 and the text "Plan".
            lineAttributes["header"] = match.captured(1).size();
            text = match.captured(2);
        } else if (const auto match = check.match(line); match.hasMatch()) {
            lineAttributes["list"] = match.captured(2) == QLatin1String(" ") ? "unchecked" : "checked";
            if (const int indent = indentOfSpaces(match.capturedLength(1)))
                lineAttributes["indent"] = indent;
            text = match.captured(3);
        } else if (const auto match = bullet.match(line); match.hasMatch()) {
            lineAttributes["list"] = "bullet";
            if (const int indent = indentOfSpaces(match.capturedLength(1)))
                lineAttributes["indent"] = indent;
            text = match.captured(2);
        } else if (const auto match = ordered.match(line); match.hasMatch()) {
            lineAttributes["list"] = "ordered";
            if (const int indent = indentOfSpaces(match.capturedLength(1)))
                lineAttributes["indent"] = indent;
            text = match.captured(2);
        } else if (const auto match = quote.match(line); match.hasMatch()) {
            lineAttributes["blockquote"] = true;
            text = match.captured(1);
        }
        // The text goes in before the line end, whose attributes format the whole line.
        addInline(builder, text);
        builder.lineEnd(lineAttributes);
    }
    const Json operations = builder.operations();
    // Markdown that yields no lines gives an empty string rather than an empty JSON array.
    return operations.empty() ? QString() : QString::fromStdString(operations.dump());
}

QString fromPlainText(const QString& text)
{
    QStringList blocks;
    // Inline marks are escaped first: the other way round, the backslash added at the line start
    // would itself be escaped.
    for (const QString& line : text.split(QLatin1Char('\n')))
        blocks.append(line.trimmed().isEmpty() ? kEmptyLine : escapedLineStart(escaped(line)));
    // Empty lines at the end are dropped. Text equal to the marker survives, as it carries a
    // backslash by now.
    while (!blocks.isEmpty() && blocks.last() == kEmptyLine)
        blocks.removeLast();
    return blocks.join(QStringLiteral("\n\n"));
}

QString fromNotes(const QString& notes)
{
    if (notes.isEmpty())
        return {};
    if (!notes_document::isDocument(notes))
        return fromPlainText(notes);
    const QList<Line> lines = linesOf(notes_document::parse(notes));
    QStringList blocks;
    bool inList = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        const Json& attributes = line.attributes;
        if (isSet(attributes, "code-block")) {
            QStringList code;
            // Neighbouring code lines share one fence and are written raw, since escapes would
            // show inside it.
            for (; i < lines.size() && isSet(lines[i].attributes, "code-block"); ++i) {
                QString raw;
                for (const Run& run : lines[i].runs)
                    raw += run.text;
                code.append(raw);
            }
            // The inner loop stopped on the first line after the block, and the outer loop is
            // about to add one.
            --i;
            // Code that holds three backticks would close such a fence early, so it gets tildes
            // instead.
            const QString fence = code.join(QLatin1Char('\n')).contains(QStringLiteral("```"))
                ? QStringLiteral("~~~~")
                : QStringLiteral("```");
            blocks.append(fence + QLatin1Char('\n') + code.join(QLatin1Char('\n')) + QLatin1Char('\n')
                          + fence);
            inList = false;
            continue;
        }
        const QString text = lineText(line);
        const QString list = textOf(attributes, "list");
        const auto header = attributes.find("header");
        if (!list.isEmpty()) {
            const QString indent(indentOf(attributes) * 4, QLatin1Char(' '));
            QString mark = QStringLiteral("- ");
            // Each ordered item is written as "1."; toNotes ignores the number, and Markdown
            // renderers count on from the first item.
            if (list == QLatin1String("ordered"))
                mark = QStringLiteral("1. ");
            else if (list == QLatin1String("checked"))
                mark = QStringLiteral("- [x] ");
            else if (list == QLatin1String("unchecked"))
                mark = QStringLiteral("- [ ] ");
            const QString item = indent + mark + text;
            // Items that follow one another stay in one block with single line breaks; any other
            // kind of line resets `inList`, so the next item starts a new block.
            if (inList)
                blocks.last() += QLatin1Char('\n') + item;
            else
                blocks.append(item);
            inList = true;
            continue;
        }
        inList = false;
        // An empty heading or quote also becomes a plain empty line; an empty list item was
        // handled above and keeps its mark.
        if (text.trimmed().isEmpty()) {
            blocks.append(kEmptyLine);
            continue;
        }
        // A level outside 1 to 6 has no Markdown heading, so such a line is written as a quote or
        // a paragraph.
        if (header != attributes.end() && header->is_number_integer() && header->get<int>() >= 1
            && header->get<int>() <= 6)
            blocks.append(QString(header->get<int>(), QLatin1Char('#')) + QLatin1Char(' ') + text);
        else if (isSet(attributes, "blockquote"))
            blocks.append(QStringLiteral("> ") + text);
        else
            blocks.append(escapedLineStart(text));
    }
    return blocks.join(QStringLiteral("\n\n"));
}

} // namespace markdown_text
