#pragma once

class QLineEdit;
class QPlainTextEdit;
class QString;

// Shows a text changed elsewhere in a field the user may be working in: nothing happens when the
// field already holds it; otherwise the field takes it without emitting signals (so nothing is
// written back), and the cursor and selection stay where they were as far as the new text allows.
// Returns whether the field changed.
bool refillKeepingCursor(QLineEdit* field, const QString& text);
bool refillKeepingCursor(QPlainTextEdit* field, const QString& text);
