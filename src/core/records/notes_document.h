#pragma once

#include <QString>
#include <QStringView>

#include <nlohmann/json.hpp>

#include <stdexcept>

// Raised when a notes text is not a notes document; the message says why.
class NotesFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The stored notes document: a compact JSON array of insert operations with attributes (line
// attributes sit on the "\n" that ends their line). Other programs may store plain text instead.
namespace notes_document {

// The most text, in UTF-8 bytes, that the editor lets one record's notes hold. The notes are a JSON
// text (attributes, escapes) stored as a string of the record's JSON text, escaped again, and an
// entry file over TextFileSystem::kMaxFileSize (64 MB) can be neither written nor read: half of
// that leaves room for the growth of ordinary text. A write over the file's limit still fails.
inline constexpr qsizetype kMaxTextBytes = qsizetype { 32 } * 1024 * 1024;

// The length of the text in UTF-8, counted without converting it.
qsizetype utf8Size(QStringView text);

// Decodes and checks a notes text. Throws NotesFormatError when it is not JSON or not an array of
// valid insert operations.
nlohmann::ordered_json parse(const QString& text);
// Whether the text is a notes document; the empty text (no notes yet) is one.
bool isDocument(const QString& text);
// The notes document holding the text as plain lines, unchanged; the empty text for no text.
QString fromPlainText(const QString& text);

} // namespace notes_document
