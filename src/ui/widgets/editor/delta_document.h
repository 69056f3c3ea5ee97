#pragma once

#include "core/records/notes_document.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <stdexcept>

class QTextCursor;
class QTextDocument;

// Raised when a notes text cannot be turned into a document; the message says why.
using DeltaFormatError = NotesFormatError;

// Converts between the stored notes document (a compact JSON array of insert operations with
// attributes; line attributes sit on the "\n" that ends their line) and a QTextDocument.
// Loading and writing back without edits yields the same operations; embedded items and
// attributes the editor cannot show are carried unchanged. QtGui only; UI thread.
class DeltaDocument final
{
public:
    using Json = nlohmann::ordered_json;

    DeltaDocument() = delete;

    // Decodes and checks a notes text. Throws DeltaFormatError when it is not JSON or not an
    // array of valid insert operations.
    static Json parse(const QString& text);

    // Replaces the whole content of the document by the operations (already checked by parse).
    static void load(QTextDocument& document, const Json& operations);
    // parse() then load(); the document is untouched when the text is rejected.
    static void load(QTextDocument& document, const QString& text);

    // The operations of the document, or of the characters in [from, to) when to >= 0.
    static Json operations(const QTextDocument& document, int from = 0, int to = -1);
    // The compact JSON text of the whole document.
    static QString toText(const QTextDocument& document);

    // Inserts operations at the cursor (replacing its selection), splitting lines as their line
    // ends say; used to paste what operations() copied.
    static void insert(QTextCursor& cursor, const Json& operations);
};
