#pragma once

#include "ui/widgets/views/record_follower.h"

#include <QPlainTextEdit>

// A borderless multi-line field for a record's description, at most `maxLines` lines high (it
// scrolls beyond). Every change of its text, and every move of its cursor or selection, hands the
// whole text to the record's setter, so a click into the field writes it too. A change of the text
// made elsewhere (another view of the record) is shown at once, the cursor kept.
class DescriptionField final : public QPlainTextEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DescriptionField)

public:
    DescriptionField(RecordText text, int maxLines, QWidget* parent = nullptr);

private:
    RecordText _text;
    RecordFollower _follower;
};
