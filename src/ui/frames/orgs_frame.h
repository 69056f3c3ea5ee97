#pragma once

#include "ui/frames/letter_group_frame.h"

// The organizations page: the organizations of the selected letter group, shown once the whole
// group is read. A new organization shows first, expanded, whatever its title.
class OrgsFrame final : public LetterGroupFrame
{
    Q_OBJECT

public:
    explicit OrgsFrame(QWidget* parent = nullptr);

    // Selects the group and reads it, with the new organization (when given) first.
    QCoro::Task<void> _loadOrgs(int group, KSRecordPtr newOrg = nullptr);
    // Creates an organization in the create dialog, then shows it in its group.
    QCoro::Task<void> _showAddOrgDialog();

protected:
    QCoro::Task<void> addRecord() override { return _showAddOrgDialog(); }
};
