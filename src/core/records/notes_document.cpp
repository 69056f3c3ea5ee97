/*
 * Checks and builds the JSON text in which notes are stored. parse decodes the text and walks its
 * operations, passing a bad one to refuse, which throws; isDocument answers by running parse and
 * catching its error. fromPlainText goes the other way and wraps plain text in one insert
 * operation, while utf8Size stands apart and counts bytes.
 */
#include "core/records/notes_document.h"

namespace notes_document {

namespace {

using Json = nlohmann::ordered_json;

[[noreturn]] void refuse(size_t index, const char* reason)
{
    // Messages count from one: index 0 is reported as "Operation 1".
    throw NotesFormatError(QStringLiteral("Operation %1 %2").arg(index + 1).arg(QLatin1String(reason)).toStdString());
}

} // namespace

Json parse(const QString& text)
{
    Json operations;
    try {
        operations = Json::parse(text.toStdString());
    } catch (const Json::exception& e) {
        throw NotesFormatError(e.what());
    }
    if (!operations.is_array())
        throw NotesFormatError("The notes are not a list of operations");
    for (size_t i = 0; i < operations.size(); ++i) {
        const Json& operation = operations[i];
        if (!operation.is_object())
            refuse(i, "is not an object");
        const auto attributes = operation.find("attributes");
        // Null attributes pass just as absent ones do.
        if (attributes != operation.end() && !attributes->is_object() && !attributes->is_null())
            refuse(i, "has attributes that are not an object");
        const auto insert = operation.find("insert");
        if (insert != operation.end()) {
            if (!insert->is_string() && !insert->is_object())
                refuse(i, "inserts neither text nor an object");
            // A valid insert settles the matter: a delete or retain beside it is not looked at.
            continue;
        }
        if (operation.contains("delete") || operation.contains("retain"))
            refuse(i, "changes a document; stored notes hold insert operations only");
        refuse(i, "has none of insert, delete and retain");
    }
    return operations;
}

bool isDocument(const QString& text)
{
    // Empty text is not JSON and parse would reject it, so it has to be answered first.
    if (text.isEmpty())
        return true;
    try {
        parse(text);
        return true;
    } catch (const NotesFormatError&) {
        return false;
    }
}

QString fromPlainText(const QString& text)
{
    if (text.isEmpty())
        return {};
    QString lines = text;
    // For example, "a\r\nb" becomes "a\nb\n" and ends up as one insert operation.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // A document ends with the line end of its last line.
    if (!lines.endsWith(QLatin1Char('\n')))
        lines += QLatin1Char('\n');
    Json insert = Json::object();
    insert["insert"] = lines.toStdString();
    return QString::fromStdString(Json::array({ insert }).dump());
}

qsizetype utf8Size(QStringView text)
{
    qsizetype size = 0;
    for (const QChar unit : text) {
        // "é" (U+00E9) counts 2 and "€" (U+20AC) 3; an emoji stored as a surrogate pair counts 2 +
        // 2 = 4.
        const char16_t code = unit.unicode();
        // A surrogate pair is one four-byte character: two bytes for each half.
        size += code < 0x80 ? 1 : code < 0x800 || unit.isSurrogate() ? 2 : 3;
    }
    return size;
}

} // namespace notes_document
