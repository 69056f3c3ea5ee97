/*
 * Text is cleaned code point by code point, so a character outside the basic plane is judged
 * whole, not as two surrogates. elided() cleans first and cuts afterwards, so its limits count the
 * replaced text.
 */
#include "core/util/printable_text.h"

#include <QStringList>

namespace printable_text {

namespace {

const QChar kReplacement(0xFFFD);
const QChar kEllipsis(0x2026);

} // namespace

QString printable(const QString& text)
{
    QString result;
    result.reserve(text.size());
    // Stays true through a run of unprintable characters: ESC, BEL and then "[31m" give one U+FFFD
    // followed by "[31m".
    bool replacing = false;
    const QList<uint> codePoints = text.toUcs4();
    for (qsizetype i = 0; i < codePoints.size(); ++i) {
        const char32_t c = codePoints[i];
        // Only a carriage return directly before a line feed vanishes; a lone one counts as
        // unprintable.
        if (c == U'\r' && i + 1 < codePoints.size() && codePoints[i + 1] == U'\n')
            continue;
        if (c == U'\n' || c == U'\t' || QChar::isPrint(c)) {
            if (c == U'\t')
                result.append(QLatin1Char(' '));
            else
                result.append(QString::fromUcs4(&c, 1));
            replacing = false;
        } else if (!replacing) {
            result.append(kReplacement);
            replacing = true;
        }
    }
    return result;
}

QString elided(const QString& text, int maxLines, int maxCharacters)
{
    const QString clean = printable(text);
    QStringList lines = clean.split(QLatin1Char('\n'));
    bool cut = false;
    if (lines.size() > maxLines) {
        lines.resize(maxLines);
        cut = true;
    }
    QString result = lines.join(QLatin1Char('\n'));
    // Sizes are in UTF-16 units, so an emoji outside the basic plane counts as two.
    if (result.size() > maxCharacters) {
        result.truncate(maxCharacters);
        // Never leave half of a surrogate pair at the end.
        if (!result.isEmpty() && result.back().isHighSurrogate())
            result.chop(1);
        cut = true;
    }
    // Trimming comes before the ellipsis: "one two" with maxCharacters 4 is cut to "one " and
    // returned as "one…".
    if (cut)
        result = result.trimmed() + kEllipsis;
    return result;
}

} // namespace printable_text
