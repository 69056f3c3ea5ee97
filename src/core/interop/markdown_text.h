#pragma once

#include <QString>

// A notes document as Markdown: headings, bold, italic, strike, inline code and code blocks, bullet,
// numbered and check lists, quotes and links. Formatting Markdown has no mark for (underline,
// colours, sizes) becomes plain text; no text is left out. Embedded items are not text and are not
// written. A notes text that is not a document is written as plain text.
namespace markdown_text {

QString fromNotes(const QString& notes);

// Plain text as Markdown that shows the same characters (the marks Markdown reads are escaped).
QString fromPlainText(const QString& text);

// Markdown as a notes document: what fromNotes writes comes back as it was; other Markdown keeps
// all its text, each source line a line of its own, marks the editor has no format for as text.
QString toNotes(const QString& markdown);

} // namespace markdown_text
