#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QIODevice;

#include <deque>
#include <optional>

// vCard text: a lenient reader of what address books and phones write (versions 2.1, 3.0 and 4.0)
// and a writer of version 4.0 as RFC 6350 has it. No file is opened here; callers hand over bytes
// or a device.
namespace vcard {

struct Parameter
{
    QString name; // upper case; a bare 2.1 parameter such as ";WORK" is TYPE=WORK
    QStringList values;
};

// One content line. `value` is the text after the colon as the card holds it: unfolded, quoted-
// printable and charsets decoded, escapes still in place (see text() and components()).
struct Property
{
    QString group; // "item1" of "item1.EMAIL", else empty
    QString name; // upper case
    QList<Parameter> parameters;
    QString value;
    int line = 0; // where the property starts in the file, from 1

    // Every value of the parameter, in order, over repeated parameters; case as written.
    QStringList parameterValues(const QString& name) const;
    // Whether TYPE holds the type (case-insensitive), including 2.1's bare parameters.
    bool hasType(const QString& type) const;
    // The value unescaped as one text.
    QString text() const;
    // The value split at unescaped semicolons, each part unescaped (N, ADR, ORG).
    QStringList components() const;
};

struct Card
{
    QString version; // as the card states it; empty when it does not
    QList<Property> properties; // without BEGIN, END and VERSION
    int line = 0; // of BEGIN:VCARD

    const Property* first(const QString& name) const;
    QList<const Property*> all(const QString& name) const;
};

// A card that could not be read, or a file that holds none.
struct Problem
{
    int line = 0;
    QString reason;
};

struct ReadResult
{
    QList<Card> cards;
    QList<Problem> problems;
};

// A card read, or a problem where one could not be.
struct ReadItem
{
    std::optional<Card> card;
    Problem problem; // when there is no card
};

// Reads the cards of a device one at a time, so a large address book is never held whole: only the
// card being read and a block of the input. A card that cannot be read is a problem with its line;
// the cards around it are still read. A file without any card is a problem of its own.
class CardReader final
{
public:
    explicit CardReader(QIODevice& device);

    // The next card or problem in the order of the input; nothing once it is all read.
    std::optional<ReadItem> next();

private:
    struct Line
    {
        QByteArray bytes;
        int number = 0;
    };

    std::optional<Line> _nextPhysicalLine();
    std::optional<Line> _nextLogicalLine();
    bool _fill();
    void _take(const Line& line);
    void _finish();
    void _closeCard();

    QIODevice& _device;
    QByteArray _buffer;
    qsizetype _position = 0; // where the next physical line starts in the buffer
    qsizetype _scanned = 0; // the buffer up to here holds no line end after _position
    bool _inputEnded = false;
    bool _startRead = false;
    bool _sawText = false;
    int _lineNumber = 1;
    std::optional<Line> _unfolding; // the logical line being unfolded
    std::optional<QByteArray> _unfoldingEncoding; // its ENCODING, once its parameters are complete
    std::optional<Card> _card;
    QString _cardProblem;
    int _problemLine = 0;
    bool _sawBegin = false;
    int _problems = 0;
    bool _finished = false;
    std::deque<ReadItem> _ready;
};

// Reads every card of the bytes, as CardReader does.
ReadResult read(const QByteArray& bytes);

// Escapes a text value: backslash, comma, semicolon and line breaks.
QString escapeText(const QString& text);
// Escapes each component and joins them with ";".
QString joinComponents(const QStringList& components);
// Unescapes a text value; an unknown escape (a Windows path in a 2.1 note) stays as it is.
QString unescapeText(const QString& value);

// A property to write: its value already escaped as its type needs (escapeText, joinComponents).
Property property(const QString& name, const QString& value, const QList<Parameter>& parameters = {});

// One vCard 4.0: BEGIN, VERSION:4.0, the properties in order, END; CRLF line ends, lines folded at
// 75 octets without splitting a UTF-8 sequence.
QByteArray write(const Card& card);
// Folds one content line (without its line end) and ends every physical line with CRLF.
QByteArray foldLine(const QByteArray& line);

} // namespace vcard
