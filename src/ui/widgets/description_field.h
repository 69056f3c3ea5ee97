#pragma once

#include <QPlainTextEdit>

#include <functional>

// A borderless multi-line field for a record's description, at most `maxLines` lines high (it
// scrolls beyond). Every change of its text, and every move of its cursor or selection, hands the
// whole text to `write` (the record's setter), so a click into the field writes it too.
class DescriptionField final : public QPlainTextEdit
{
    Q_OBJECT

public:
    DescriptionField(const QString& text, int maxLines, std::function<void(const QString&)> write,
                     QWidget* parent = nullptr);
};
