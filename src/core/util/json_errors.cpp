/*
 * Cuts a JSON error text at both ends: the leading "[json.exception…] " tag goes, and so does
 * everything from "; last read:" on.
 */
#include "core/util/json_errors.h"

#include <QRegularExpression>

QString json_errors::describe(const std::exception& error)
{
    QString text = QString::fromUtf8(error.what());
    static const QRegularExpression tag(QStringLiteral("^\\[json\\.exception\\.[a-z_]+\\.\\d+\\] "));
    text.remove(tag);
    const qsizetype quoted = text.indexOf(QStringLiteral("; last read:"));
    if (quoted >= 0)
        text.truncate(quoted);
    return text;
}
