/*
 * Reads vCard text as a stream of cards and problems, and writes cards as vCard 4.0. The reader
 * pulls blocks from the device into a buffer, cuts physical lines from it, joins folded ones into
 * logical lines and feeds these to a state machine that holds one open card; finished items wait
 * in a queue until next() hands them out. A property line that cannot be read turns its whole card
 * into one problem, and reading goes on with the next card. Property values stay escaped in
 * memory: they are unescaped on request, and writing expects them escaped. The device must outlive
 * its reader.
 */
#include "core/interop/vcard.h"

#include <QBuffer>
#include <QStringDecoder>

#include <algorithm>
#include <optional>
#include <utility>

namespace vcard {

namespace {

// How much of the input a reader takes at a time.
constexpr qint64 kBlockSize = 64 * 1024;

qsizetype colonOutsideQuotes(const QByteArray& line);

// The ENCODING a content line names (upper case), 2.1's bare ";QUOTED-PRINTABLE" and ";BASE64"
// included; empty when it names none.
QByteArray encodingOf(const QByteArray& line)
{
    // Without a colon the whole line is taken as name and parameters, because a later fold may
    // still complete them.
    const qsizetype colon = colonOutsideQuotes(line);
    const QList<QByteArray> items = (colon < 0 ? line : line.left(colon)).split(';');
    // Item 0 is the property name. "NOTE;ENCODING=QUOTED-PRINTABLE:a" gives QUOTED-PRINTABLE
    // through the branch with the equals sign.
    for (qsizetype i = 1; i < items.size(); ++i) {
        const QByteArray item = items[i].trimmed().toUpper();
        const qsizetype equals = item.indexOf('=');
        if (equals < 0) {
            if (item == "QUOTED-PRINTABLE" || item == "BASE64")
                return item;
        } else if (item.left(equals).trimmed() == "ENCODING") {
            QByteArray value = item.mid(equals + 1).trimmed();
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
                value = value.mid(1, value.size() - 2);
            return value;
        }
    }
    return {};
}

bool isBase64Line(const QByteArray& line)
{
    // A colon points to the next property, so a line that has one ends an unindented Base64 block.
    if (line.isEmpty() || line.contains(':'))
        return false;
    for (const char c : line) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+'
            || c == '/' || c == '=' || c == ' ' || c == '\t';
        if (!ok)
            return false;
    }
    return true;
}

// Appends the physical line to the logical line before it when it continues that line: a folded line
// (a leading space or tab), after a quoted-printable soft line break of 2.1, or a line of a 2.1
// Base64 block written without indentation. `encoding` is the ENCODING of the logical line so far.
bool unfoldInto(QByteArray& current, const QByteArray& encoding, const QByteArray& next)
{
    // Quoted-printable encodes "=" itself, so a trailing one is always a soft line break: the next
    // line follows as it is, a leading space included.
    if (current.endsWith('=') && encoding == "QUOTED-PRINTABLE") {
        // The "=" is only the break mark: "ab=" followed by "cd" becomes "abcd".
        current.chop(1);
        current += next;
        return true;
    }
    // `next` must not be empty here; _nextLogicalLine takes empty lines out first. Only the first
    // blank is the fold, and further ones belong to the text.
    if (next.front() == ' ' || next.front() == '\t') {
        current += QByteArrayView(next).sliced(1);
        return true;
    }
    // The content alone proves nothing, since a plain word also looks like Base64; the property
    // must have named that encoding.
    if (isBase64Line(next) && (encoding == "BASE64" || encoding == "B")) {
        current += next;
        return true;
    }
    return false;
}

// Splits at the separator outside double quotes.
QList<QByteArray> splitOutsideQuotes(const QByteArray& text, char separator)
{
    // The quotes stay in the parts for unescapeParameterValue to remove. The result has one part
    // more than there are separators, so empty text gives one empty part.
    QList<QByteArray> parts;
    QByteArray current;
    bool quoted = false;
    for (const char c : text) {
        if (c == '"')
            quoted = !quoted;
        if (c == separator && !quoted) {
            parts.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    parts.append(current);
    return parts;
}

// Quotes count only in parameters: a name holds none that matter.
qsizetype colonOutsideQuotes(const QByteArray& line)
{
    // In `TEL;TYPE="x:y":123` the colon at 11 is quoted, so the result is 14. A quote that is
    // never closed hides every colon after it, and the result is then -1.
    bool inParameters = false;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line.at(i);
        if (c == ';')
            inParameters = true;
        else if (c == '"' && inParameters)
            quoted = !quoted;
        else if (c == ':' && !quoted)
            return i;
    }
    return -1;
}

// RFC 6868: ^n, ^^ and ^' in parameter values.
QString unescapeParameterValue(QString value)
{
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        value = value.mid(1, value.size() - 2);
    if (!value.contains(QLatin1Char('^')))
        return value;
    QString plain;
    // Each pair is consumed as a whole, so "^^n" becomes "^n" and not a caret with a line break.
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('^') && i + 1 < value.size()) {
            const QChar next = value.at(i + 1);
            if (next == QLatin1Char('n') || next == QLatin1Char('N')) {
                plain += QLatin1Char('\n');
                ++i;
                continue;
            }
            if (next == QLatin1Char('^') || next == QLatin1Char('\'')) {
                plain += next == QLatin1Char('^') ? QLatin1Char('^') : QLatin1Char('"');
                ++i;
                continue;
            }
        }
        // A caret at the end, or before a character that forms no pair, is kept as it is.
        plain += c;
    }
    return plain;
}

// Tells a bare parameter that names an encoding from one that names a type. Expects upper case.
bool isEncodingName(const QString& upper)
{
    return upper == QLatin1String("QUOTED-PRINTABLE") || upper == QLatin1String("BASE64")
        || upper == QLatin1String("8BIT") || upper == QLatin1String("7BIT") || upper == QLatin1String("B");
}

QList<Parameter> parseParameters(const QList<QByteArray>& items)
{
    QList<Parameter> parameters;
    for (const QByteArray& item : items) {
        const QString text = QString::fromUtf8(item).trimmed();
        if (text.isEmpty())
            continue;
        const qsizetype equals = text.indexOf(QLatin1Char('='));
        Parameter parameter;
        if (equals < 0) {
            // 2.1 writes ";WORK;VOICE" and ";QUOTED-PRINTABLE".
            const QString upper = text.toUpper();
            parameter.name = isEncodingName(upper) ? QStringLiteral("ENCODING") : QStringLiteral("TYPE");
            parameter.values = { text };
        } else {
            parameter.name = text.left(equals).trimmed().toUpper();
            // The commas are split while the quotes are still there, as unescaping removes them. A
            // quoted "voice,cell" is therefore one value at first, and only a TYPE is split once
            // more into two.
            for (const QByteArray& value : splitOutsideQuotes(text.mid(equals + 1).toUtf8(), ',')) {
                const QString unquoted = unescapeParameterValue(QString::fromUtf8(value).trimmed());
                // 4.0 writes a list of types in quotes: TYPE="voice,cell".
                if (parameter.name == QLatin1String("TYPE"))
                    parameter.values += unquoted.split(QLatin1Char(','), Qt::SkipEmptyParts);
                else
                    parameter.values.append(unquoted);
            }
        }
        parameters.append(parameter);
    }
    return parameters;
}

// Returns -1 for anything but a hex digit, which decodeQuotedPrintable uses as its test.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Works on bytes and leaves the charset to decodeCharset: "=C3=A9" becomes two bytes that form one
// character only when read as UTF-8.
QByteArray decodeQuotedPrintable(const QByteArray& encoded)
{
    QByteArray decoded;
    decoded.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char c = encoded.at(i);
        // An "=" without two hex digits behind it is kept as text rather than failing the
        // property.
        if (c == '=' && i + 2 < encoded.size() && hexDigit(encoded.at(i + 1)) >= 0
            && hexDigit(encoded.at(i + 2)) >= 0) {
            decoded += char(hexDigit(encoded.at(i + 1)) * 16 + hexDigit(encoded.at(i + 2)));
            i += 2;
        } else {
            decoded += c;
        }
    }
    return decoded;
}

std::optional<QString> decodeStrictly(const QByteArray& bytes, QStringConverter::Encoding encoding)
{
    // Stateless makes a character cut off at the end of the bytes an error, instead of holding it
    // back for a further call.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    // Storing the result in a QString is what runs the decoding, so hasError() must be asked after
    // this line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The value's text in the charset the property names (UTF-8 when it names none). Nothing when the
// bytes are not text of that charset.
std::optional<QString> decodeCharset(const QByteArray& bytes, const QString& charset, QString& problem)
{
    const QString name = charset.trimmed().toUpper();
    if (name.isEmpty() || name == QLatin1String("UTF-8") || name == QLatin1String("UTF8")) {
        if (auto text = decodeStrictly(bytes, QStringConverter::Utf8))
            return text;
        problem = QStringLiteral("the text is not valid UTF-8");
        return std::nullopt;
    }
    if (name == QLatin1String("ISO-8859-1") || name == QLatin1String("LATIN1")
        || name == QLatin1String("US-ASCII") || name == QLatin1String("WINDOWS-1252")
        || name == QLatin1String("CP1252"))
        return QString::fromLatin1(bytes);
    QStringDecoder decoder(name.toLatin1().constData(), QStringConverter::Flag::Stateless);
    // A name the decoder does not know and bytes that do not fit the named charset both go on to
    // the UTF-8 attempt below.
    if (decoder.isValid()) {
        QString text = decoder.decode(bytes);
        if (!decoder.hasError())
            return text;
    }
    // An unknown charset whose bytes are plain UTF-8 anyway.
    if (auto text = decodeStrictly(bytes, QStringConverter::Utf8))
        return text;
    problem = QStringLiteral("the charset %1 is not known").arg(charset);
    return std::nullopt;
}

// Reads one content line inside a card; nothing, with the problem set, when it cannot be read.
std::optional<Property> parseProperty(const QByteArray& bytes, int lineNumber, QString& problem)
{
    const qsizetype colon = colonOutsideQuotes(bytes);
    if (colon < 0) {
        problem = QStringLiteral("a property line without a colon");
        return std::nullopt;
    }
    const QByteArray head = bytes.left(colon);
    const qsizetype semicolon = head.indexOf(';');
    QString name = QString::fromUtf8(semicolon < 0 ? head : head.left(semicolon)).trimmed();
    Property property;
    property.line = lineNumber;
    // Leading dots are dropped first, so that ".TEL" is read as TEL and not as a name with an
    // empty group.
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    // "item1.TEL" gives the group "item1" and the name "TEL".
    if (const qsizetype dot = name.indexOf(QLatin1Char('.')); dot >= 0) {
        property.group = name.left(dot);
        name = name.mid(dot + 1);
    }
    property.name = name.toUpper();
    if (property.name.isEmpty()) {
        problem = QStringLiteral("a property line without a name");
        return std::nullopt;
    }
    if (semicolon >= 0)
        property.parameters = parseParameters(splitOutsideQuotes(head.mid(semicolon + 1), ';'));

    QByteArray value = bytes.mid(colon + 1);
    // Only the first ENCODING counts, and only quoted-printable is decoded here; a Base64 value
    // stays the text it was. The decoding must come before the charset step, which needs the real
    // bytes.
    const QStringList encodings = property.parameterValues(QStringLiteral("ENCODING"));
    if (!encodings.isEmpty()
        && encodings.first().compare(QLatin1String("QUOTED-PRINTABLE"), Qt::CaseInsensitive) == 0)
        value = decodeQuotedPrintable(value);
    const QStringList charsets = property.parameterValues(QStringLiteral("CHARSET"));
    QString charsetProblem;
    const auto text = decodeCharset(value, charsets.isEmpty() ? QString() : charsets.first(), charsetProblem);
    if (!text) {
        problem = QStringLiteral("%1 in the %2 property").arg(charsetProblem, property.name);
        return std::nullopt;
    }
    // Tested after the decoding, so a NUL written as "=00" in quoted-printable is found as well.
    if (text->contains(QChar(0))) {
        problem = QStringLiteral("binary data (a NUL byte) in the %1 property").arg(property.name);
        return std::nullopt;
    }
    // The value is kept escaped, because components() has to tell a separating ";" from an escaped
    // one.
    property.value = *text;
    return property;
}

// A light reading for _take, which needs the name before it decides whether to parse the line. A
// group prefix stays in the result, so "a.END" does not count as END.
QString nameOf(const QByteArray& line)
{
    const qsizetype colon = colonOutsideQuotes(line);
    QByteArray head = colon < 0 ? line : line.left(colon);
    if (const qsizetype semicolon = head.indexOf(';'); semicolon >= 0)
        head.truncate(semicolon);
    return QString::fromUtf8(head).trimmed().toUpper();
}

// Upper case, so that "end:vcard" closes a card just as "END:VCARD" does.
QString valueOf(const QByteArray& line)
{
    const qsizetype colon = colonOutsideQuotes(line);
    return colon < 0 ? QString() : QString::fromUtf8(line.mid(colon + 1)).trimmed().toUpper();
}

// The counterpart of unescapeParameterValue. The value `a"b,c` becomes `"a^'b,c"`: the inner quote
// is coded, and the comma makes the outer quotes necessary.
QString escapedParameterValue(const QString& value)
{
    bool needsQuotes = false;
    QString escaped;
    for (const QChar c : value) {
        if (c == QLatin1Char('^')) {
            escaped += QStringLiteral("^^");
        } else if (c == QLatin1Char('"')) {
            escaped += QStringLiteral("^'");
            needsQuotes = true;
        } else if (c == QLatin1Char('\n')) {
            escaped += QStringLiteral("^n");
        } else if (c == QLatin1Char('\r')) {
            // The carriage return is dropped, so that a CRLF comes out as a single "^n".
            continue;
        } else {
            if (c == QLatin1Char(':') || c == QLatin1Char(';') || c == QLatin1Char(','))
                needsQuotes = true;
            escaped += c;
        }
    }
    return needsQuotes ? QLatin1Char('"') + escaped + QLatin1Char('"') : escaped;
}

QByteArray contentLine(const Property& property)
{
    QString line;
    if (!property.group.isEmpty())
        line += property.group + QLatin1Char('.');
    line += property.name;
    for (const Parameter& parameter : property.parameters) {
        // 4.0 has neither: text is UTF-8, and binary data goes into data: URIs.
        if (parameter.name == QLatin1String("CHARSET") || parameter.name == QLatin1String("ENCODING"))
            continue;
        QStringList values;
        for (const QString& value : parameter.values)
            values.append(escapedParameterValue(value));
        line += QLatin1Char(';') + parameter.name + QLatin1Char('=') + values.join(QLatin1Char(','));
    }
    // A raw line break would end the content line: the value is escaped, so any left is made one.
    QString value = property.value;
    // The pair must be replaced first; handled one by one, its two characters would give two line
    // breaks.
    value.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
    value.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    value.replace(QLatin1Char('\r'), QStringLiteral("\\n"));
    line += QLatin1Char(':') + value;
    return line.toUtf8();
}

} // namespace

// Collects over repeated parameters, so "TYPE=a;TYPE=b" gives the same list as "TYPE=a,b". The
// comparison is exact, and parsed names are in upper case, so ask in upper case.
QStringList Property::parameterValues(const QString& parameterName) const
{
    QStringList values;
    for (const Parameter& parameter : parameters) {
        if (parameter.name == parameterName)
            values += parameter.values;
    }
    return values;
}

bool Property::hasType(const QString& type) const
{
    for (const QString& value : parameterValues(QStringLiteral("TYPE"))) {
        if (value.compare(type, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString Property::text() const
{
    return unescapeText(value);
}

// Splits first and unescapes each part afterwards: `Doe\;x;John` gives "Doe;x" and "John". Empty
// parts keep their place, and an empty value gives one empty part.
QStringList Property::components() const
{
    QStringList parts;
    QString current;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // The backslash and its character are copied as a pair, so that an escaped ";" never
        // reaches the separator test.
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            current += c;
            current += value.at(++i);
        } else if (c == QLatin1Char(';')) {
            parts.append(unescapeText(current));
            current.clear();
        } else {
            current += c;
        }
    }
    parts.append(unescapeText(current));
    return parts;
}

// The pointer leads into the card's own list and holds only while the card lives and that list is
// unchanged. Names are compared exactly; parsed ones are in upper case.
const Property* Card::first(const QString& name) const
{
    for (const Property& property : properties) {
        if (property.name == name)
            return &property;
    }
    return nullptr;
}

// Keeps the order of the card; the pointers have the same limits as the one from first().
QList<const Property*> Card::all(const QString& name) const
{
    QList<const Property*> found;
    for (const Property& property : properties) {
        if (property.name == name)
            found.append(&property);
    }
    return found;
}

CardReader::CardReader(QIODevice& device)
    : _device(device)
{ }

// Adds one block to the buffer; false means that nothing more will come. An empty read counts as
// the end of the input whatever its cause, and the device is not asked again.
bool CardReader::_fill()
{
    if (_inputEnded)
        return false;
    const QByteArray block = _device.read(kBlockSize);
    if (block.isEmpty()) {
        _inputEnded = true;
        return false;
    }
    // Drops the lines already handed out, so the buffer holds the unfinished line and the new
    // block rather than the whole input. Both offsets move along: a position of 100 with a scan
    // mark of 130 become 0 and 30.
    _buffer.remove(0, _position);
    _scanned -= _position;
    _position = 0;
    _buffer += block;
    // A UTF-8 byte order mark counts only at the very start of the input; left in, it would become
    // part of the first property name.
    if (!_startRead) {
        _startRead = true;
        if (_buffer.startsWith("\xEF\xBB\xBF"))
            _buffer.remove(0, 3);
    }
    return true;
}

// Lines end with CRLF, LF or a lone CR.
std::optional<CardReader::Line> CardReader::_nextPhysicalLine()
{
    for (;;) {
        // Goes on where the last scan stopped, so a long line that spans many blocks is not
        // searched from its start again.
        qsizetype end = _scanned;
        while (end < _buffer.size() && _buffer.at(end) != '\n' && _buffer.at(end) != '\r')
            ++end;
        _scanned = end;
        // A CR at the end of the block may be the first half of a CRLF.
        const bool lineEnded = end < _buffer.size() && (_buffer.at(end) == '\n' || end + 1 < _buffer.size());
        // _fill() shifts the buffer, which makes `end` stale, so the loop starts over from
        // _scanned. When the input has ended, what is left counts as a line even without a line
        // break.
        if (!lineEnded && _fill())
            continue;
        // Nothing is left after the last line break, so no extra empty line is reported.
        if (end == _buffer.size() && _position == end)
            return std::nullopt;
        Line line { _buffer.mid(_position, end - _position), _lineNumber++ };
        if (end < _buffer.size() && _buffer.at(end) == '\r' && end + 1 < _buffer.size() && _buffer.at(end + 1) == '\n')
            ++end;
        // The last line may have no line break, in which case end + 1 would lie past the buffer.
        _position = _scanned = std::min(end + 1, _buffer.size());
        // Lets _finish tell an input of nothing but white space from one with some text.
        if (!_sawText && !line.bytes.trimmed().isEmpty())
            _sawText = true;
        return line;
    }
}

// Unfolds continuation lines; an empty line ends the line before it.
std::optional<CardReader::Line> CardReader::_nextLogicalLine()
{
    // A line is complete only once the next one turns out not to continue it, so one line is
    // always held back in _unfolding. With "NOTE:ab", " cd" and "END:VCARD", the third line
    // releases "NOTE:abcd" and is then held itself.
    while (std::optional<Line> physical = _nextPhysicalLine()) {
        if (physical->bytes.isEmpty()) {
            if (_unfolding)
                return std::exchange(_unfolding, std::nullopt);
            continue;
        }
        if (_unfolding) {
            // Parameters end at the first colon; until then a fold may still add to them, and
            // past it the encoding they name is kept rather than found again for every line.
            const QByteArray encoding = _unfoldingEncoding ? *_unfoldingEncoding : encodingOf(_unfolding->bytes);
            if (!_unfoldingEncoding && colonOutsideQuotes(_unfolding->bytes) >= 0)
                _unfoldingEncoding = encoding;
            if (unfoldInto(_unfolding->bytes, encoding, physical->bytes))
                continue;
        }
        // The encoding kept so far belonged to the line before. The first line after an empty one
        // passes here too, so no old value carries over.
        _unfoldingEncoding.reset();
        // Nothing was held before the first line or after an empty one; the loop then reads on
        // instead of returning.
        if (std::optional<Line> complete = std::exchange(_unfolding, std::move(physical)))
            return complete;
    }
    // The input has ended, so the held line is complete; the call after this one returns nothing.
    return std::exchange(_unfolding, std::nullopt);
}

// Needs an open card. Queues either the card or its first problem, never both, and clears the
// state for the next card.
void CardReader::_closeCard()
{
    if (_cardProblem.isEmpty()) {
        _ready.push_back({ std::move(*_card), {} });
    } else {
        _ready.push_back({ std::nullopt, { _problemLine, _cardProblem } });
        ++_problems;
    }
    _card.reset();
    _cardProblem.clear();
}

void CardReader::_take(const Line& line)
{
    if (line.bytes.trimmed().isEmpty())
        return;
    const QString name = nameOf(line.bytes);
    const auto problem = [this](int number, const QString& reason) {
        _ready.push_back({ std::nullopt, { number, reason } });
        ++_problems;
    };
    if (name == QLatin1String("BEGIN") && valueOf(line.bytes) == QLatin1String("VCARD")) {
        _sawBegin = true;
        // The unfinished card is given up and reported at the line of its own BEGIN, while the new
        // card is read normally. A problem noted inside the old card is dropped, so that one card
        // gives one report.
        if (_card) {
            problem(_card->line,
                    QStringLiteral("the card has no END:VCARD before the next card at line %1").arg(line.number));
            _cardProblem.clear();
        }
        _card = Card();
        _card->line = line.number;
        return;
    }
    if (!_card) {
        if (name == QLatin1String("END") && valueOf(line.bytes) == QLatin1String("VCARD"))
            problem(line.number, QStringLiteral("END:VCARD without BEGIN:VCARD"));
        // Anything else between cards is not part of one.
        return;
    }
    if (name == QLatin1String("END")) {
        // Any END closes the card, but one that names something else makes it a problem, unless an
        // earlier problem is already noted.
        if (valueOf(line.bytes) != QLatin1String("VCARD") && _cardProblem.isEmpty()) {
            _cardProblem = QStringLiteral("END:%1 inside a card").arg(valueOf(line.bytes));
            _problemLine = line.number;
        }
        _closeCard();
        return;
    }
    // After the first bad line the rest of the card is skipped up to its END, and only that first
    // problem is reported.
    if (!_cardProblem.isEmpty())
        return;
    QString reason;
    const auto property = parseProperty(line.bytes, line.number, reason);
    if (!property) {
        _cardProblem = reason;
        _problemLine = line.number;
        return;
    }
    // The version is kept apart from the properties because write() puts out a VERSION line of its
    // own; in the list it would be written twice.
    if (property->name == QLatin1String("VERSION") && property->group.isEmpty())
        _card->version = property->value.trimmed();
    else
        _card->properties.append(*property);
}

// Runs once, when no line is left, and queues the problems that only the end of the input can
// show.
void CardReader::_finish()
{
    _finished = true;
    if (!_sawText) {
        _ready.push_back({ std::nullopt, { 0, QStringLiteral("the file is empty") } });
        return;
    }
    if (_card) {
        _ready.push_back({ std::nullopt, { _card->line, QStringLiteral("the card has no END:VCARD") } });
        ++_problems;
        _card.reset();
    }
    // Reported only when nothing else was: a stray END:VCARD has already given a problem for the
    // same input.
    if (!_sawBegin && _problems == 0)
        _ready.push_back({ std::nullopt, { 1, QStringLiteral("no BEGIN:VCARD: this is not a vCard file") } });
}

// One line often yields no item, so lines are taken until the queue has something or the input is
// finished. Items queued by _finish are still handed out one by one, and after them each call
// returns nothing.
std::optional<ReadItem> CardReader::next()
{
    while (_ready.empty() && !_finished) {
        if (const std::optional<Line> line = _nextLogicalLine())
            _take(*line);
        else
            _finish();
    }
    if (_ready.empty())
        return std::nullopt;
    ReadItem item = std::move(_ready.front());
    _ready.pop_front();
    return item;
}

ReadResult read(const QByteArray& bytes)
{
    // QBuffer needs an array it could write to, hence the copy. The copy and the buffer must stay
    // alive for as long as the reader is used.
    QByteArray input = bytes;
    QBuffer buffer(&input);
    buffer.open(QIODevice::ReadOnly);
    CardReader reader(buffer);
    ReadResult result;
    while (std::optional<ReadItem> item = reader.next()) {
        if (item->card)
            result.cards.append(std::move(*item->card));
        else
            result.problems.append(item->problem);
    }
    return result;
}

// CRLF, a lone CR and LF each become one "\n" escape, so line breaks read back as LF. "a,b;c"
// becomes "a\,b\;c".
QString escapeText(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\') || c == QLatin1Char(',') || c == QLatin1Char(';')) {
            escaped += QLatin1Char('\\');
            escaped += c;
        } else if (c == QLatin1Char('\r')) {
            escaped += QStringLiteral("\\n");
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('\n')) {
            escaped += QStringLiteral("\\n");
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// The counterpart of Property::components(): only the separators stay unescaped, and empty
// components keep their place, so "Doe", "" and "John" give "Doe;;John".
QString joinComponents(const QStringList& components)
{
    QStringList escaped;
    for (const QString& component : components)
        escaped.append(escapeText(component));
    return escaped.join(QLatin1Char(';'));
}

QString unescapeText(const QString& value)
{
    QString text;
    text.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end has nothing to escape and is kept.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            text += c;
            continue;
        }
        const QChar next = value.at(i + 1);
        // The two characters are consumed together, so an escaped backslash followed by "n" gives
        // a backslash and an "n", not a line break.
        if (next == QLatin1Char('n') || next == QLatin1Char('N')) {
            text += QLatin1Char('\n');
            ++i;
        } else if (next == QLatin1Char('\\') || next == QLatin1Char(',') || next == QLatin1Char(';')
                   || next == QLatin1Char(':')) {
            text += next;
            ++i;
        } else {
            // An unknown escape keeps its backslash, and the next character is read on its own.
            text += c;
        }
    }
    return text;
}

// The value goes in as it is, so it must already be escaped, for example by escapeText or
// joinComponents. Give the name in upper case, as the look-ups in Card compare it exactly.
Property property(const QString& name, const QString& value, const QList<Parameter>& parameters)
{
    Property made;
    made.name = name;
    made.value = value;
    made.parameters = parameters;
    return made;
}

// A folded line has at most 75 bytes without its line break, and the leading space of a
// continuation counts: 200 ASCII bytes become pieces of 75, 74 and 51.
QByteArray foldLine(const QByteArray& line)
{
    constexpr qsizetype kMaxOctets = 75;
    QByteArray folded;
    folded.reserve(line.size() + line.size() / 40 + 2);
    qsizetype start = 0;
    bool firstLine = true;
    while (true) {
        const qsizetype room = firstLine ? kMaxOctets : kMaxOctets - 1;
        if (line.size() - start <= room) {
            if (!firstLine)
                folded += ' ';
            folded += line.mid(start);
            folded += "\r\n";
            return folded;
        }
        // More than `room` bytes are left here, so `cut` lies inside the line. The back-up below
        // stops one byte after `start`, so each pass moves forward even when the bytes are not
        // valid UTF-8.
        qsizetype cut = start + room;
        // Never between the bytes of one character: back up to the start of the sequence.
        while (cut > start + 1 && (static_cast<unsigned char>(line.at(cut)) & 0xC0) == 0x80)
            --cut;
        if (!firstLine)
            folded += ' ';
        folded += line.mid(start, cut - start);
        folded += "\r\n";
        start = cut;
        firstLine = false;
    }
}

// The output is 4.0 whatever card.version says. VERSION comes right after BEGIN, as 4.0 demands,
// and the properties follow in the card's order.
QByteArray write(const Card& card)
{
    QByteArray bytes = "BEGIN:VCARD\r\nVERSION:4.0\r\n";
    for (const Property& property : card.properties)
        bytes += foldLine(contentLine(property));
    bytes += "END:VCARD\r\n";
    return bytes;
}

} // namespace vcard
