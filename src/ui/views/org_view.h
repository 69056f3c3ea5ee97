#pragma once

#include "core/records/org_record.h"
#include "ui/views/record_view.h"

// The card of an organization; its body has the tabs "Organization", "Notes", "Attachments" and
// "Links".
class OrgView : public RecordView
{
    Q_OBJECT

public:
    explicit OrgView(std::shared_ptr<Organization> organization, bool expanded = false,
                     QWidget* parent = nullptr);

    static RecordKindLook kindLook();
    std::shared_ptr<Organization> organization() const { return _organization; }

protected:
    QWidget* createContent() override;

private:
    std::shared_ptr<Organization> _organization;
};
