#pragma once

#include "ui/frames/letter_group_frame.h"

// The people page: the persons of the selected letter group, by the first letter of their last
// name; each letter's cards show as soon as it is read.
class PeopleFrame final : public LetterGroupFrame
{
    Q_OBJECT

public:
    explicit PeopleFrame(QWidget* parent = nullptr);

    QCoro::Task<void> _loadPeople() { return loadGroup(); }
    // Creates a person in the create dialog, then shows them in their group.
    QCoro::Task<void> _showAddPersonDialog();

protected:
    QCoro::Task<void> addRecord() override { return _showAddPersonDialog(); }
};
