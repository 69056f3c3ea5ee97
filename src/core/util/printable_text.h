#pragma once

#include <QString>

// Texts from files and errors made fit to show a user: a damaged file's bytes or terminal control
// sequences in a message must not reach a label or a terminal as they are.
namespace printable_text {

// The text with each run of control or other non-printable characters replaced by one U+FFFD;
// line feeds stay, a tab and a carriage return before a line feed become a space and nothing.
QString printable(const QString& text);

// The printable text cut to at most maxLines lines and maxCharacters characters, ending in "…"
// when something was cut.
QString elided(const QString& text, int maxLines, int maxCharacters);

} // namespace printable_text
