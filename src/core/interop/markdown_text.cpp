#include "core/interop/markdown_text.h"

#include "core/records/notes_document.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>

namespace markdown_text {

namespace {

using Json = nlohmann::ordered_json;

struct Run
{
    QString text;
    Json attributes;
};

struct Line
{
    QList<Run> runs;
    Json attributes;
};

bool isSet(const Json& attributes, const char* key)
{
    const auto found = attributes.find(key);
    return found != attributes.end() && !found->is_null() && !(found->is_boolean() && !found->get<bool>());
}

QString textOf(const Json& attributes, const char* key)
{
    const auto found = attributes.find(key);
    return found != attributes.end() && found->is_string() ? QString::fromStdString(found->get<std::string>())
                                                           : QString();
}

QList<Line> linesOf(const Json& operations)
{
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

// A line that would start a list or a heading of its own shows its first mark as text.
QString escapedLineStart(const QString& line)
{
    static const QRegularExpression numbered(QStringLiteral("^(\\s*\\d+)([.)])"));
    if (line.startsWith(QLatin1Char('-')) || line.startsWith(QLatin1Char('+'))
        || line.startsWith(QLatin1Char('=')))
        return QLatin1Char('\\') + line;
    const QRegularExpressionMatch match = numbered.match(line);
    if (!match.hasMatch())
        return line;
    return match.captured(1) + QLatin1Char('\\') + line.mid(match.capturedLength(1));
}

QString inlineCode(const QString& text)
{
    if (!text.contains(QLatin1Char('`')))
        return QLatin1Char('`') + text + QLatin1Char('`');
    return QStringLiteral("`` ") + text + QStringLiteral(" ``");
}

QString runText(const Run& run)
{
    if (isSet(run.attributes, "code"))
        return inlineCode(run.text);
    QString text = escaped(run.text);
    const QString link = textOf(run.attributes, "link");
    if (!link.isEmpty()) {
        QString target = link;
        target.replace(QLatin1Char(' '), QStringLiteral("%20"))
            .replace(QLatin1Char('('), QStringLiteral("%28"))
            .replace(QLatin1Char(')'), QStringLiteral("%29"));
        text = QStringLiteral("[%1](%2)").arg(text, target);
    }
    // Markdown's emphasis may not begin or end with a space: those stay outside the marks.
    qsizetype start = 0;
    while (start < text.size() && text[start].isSpace())
        ++start;
    if (start == text.size())
        return text;
    qsizetype end = text.size();
    while (end > start && text[end - 1].isSpace())
        --end;
    QString core = text.mid(start, end - start);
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

int indentOf(const Json& attributes)
{
    const auto found = attributes.find("indent");
    return found != attributes.end() && found->is_number_integer() ? std::clamp(found->get<int>(), 0, 8) : 0;
}

} // namespace

QString fromPlainText(const QString& text)
{
    QStringList blocks;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            blocks.append(escapedLineStart(escaped(line)));
    }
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
            for (; i < lines.size() && isSet(lines[i].attributes, "code-block"); ++i) {
                QString raw;
                for (const Run& run : lines[i].runs)
                    raw += run.text;
                code.append(raw);
            }
            --i;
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
            if (list == QLatin1String("ordered"))
                mark = QStringLiteral("1. ");
            else if (list == QLatin1String("checked"))
                mark = QStringLiteral("- [x] ");
            else if (list == QLatin1String("unchecked"))
                mark = QStringLiteral("- [ ] ");
            const QString item = indent + mark + text;
            if (inList)
                blocks.last() += QLatin1Char('\n') + item;
            else
                blocks.append(item);
            inList = true;
            continue;
        }
        inList = false;
        if (text.trimmed().isEmpty())
            continue;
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
