#pragma once

#include <QString>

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

// Decodes and checks a notes text. Throws NotesFormatError when it is not JSON or not an array of
// valid insert operations.
nlohmann::ordered_json parse(const QString& text);
// Whether the text is a notes document; the empty text (no notes yet) is one.
bool isDocument(const QString& text);
// The notes document holding the text as plain lines, unchanged; the empty text for no text.
QString fromPlainText(const QString& text);

} // namespace notes_document
