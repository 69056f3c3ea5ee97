#pragma once

#include "core/records/ks_record.h"

#include <QString>

#include <string>
#include <string_view>
#include <vector>

// What a full-text search reads of a record besides its title, and how a user's words become a
// full-text query.
namespace search_text {

// The most of a record's searchable text besides its title that the full-text index holds, in UTF-8
// bytes. FTS5's work on one text grows faster than the text, and the database worker serves every
// page: one huge note must not hold them all up.
inline constexpr qsizetype kMaxIndexedBytes = 1024 * 1024;

// How many bytes of the UTF-8 text the full-text index holds: all of it up to kMaxIndexedBytes,
// else the longest start within it that ends between two characters.
std::size_t indexedLength(std::string_view utf8);
// Whether the searchable text of the stored form is longer than the index holds.
bool isCut(const OrderedJson& form);

// The plain text of a notes document: its inserted texts in order, embedded items left out. A text
// that is not a notes document is taken as it stands.
QString notesPlainText(const QString& notes);

// The searchable text of a stored form besides its title: notes, descriptions, an agenda, the names
// of action items and project tasks, a person's fields. Members that are missing or not texts are
// skipped, so any stored form gives a text.
QString ofStoredForm(const OrderedJson& form);
// As above for the stored form's JSON text; empty when it is not a JSON object.
QString ofStoredForm(const QString& json);

// Whether the character belongs to a word as the full-text index splits text: letters, digits and
// combining marks.
bool isWordCharacter(char32_t character);
// The words of a user's search, in order: runs of word characters; everything else separates them.
std::vector<std::u32string> searchWords(const QString& text);

// A full-text query that finds the records holding every word of `words` (each also as the start of
// a longer word). Only letters and digits make words; quotes, operators and brackets are spaces, so
// no input can be a query syntax error. Empty when `words` holds no word.
QString matchQuery(const QString& words);

} // namespace search_text
