#include "ui/views/org_view.h"

OrgView::OrgView(std::shared_ptr<Organization> organization, bool expanded, QWidget* parent)
    : RecordView(organization, expanded, kindLook(), parent)
    , _organization(std::move(organization))
{ }

RecordKindLook OrgView::kindLook()
{
    return { QStringLiteral("Organization"), QStringLiteral("business"), true };
}
