/*
 * Builds the card of an organization, putting its own tab before the shared ones.
 */
#include "ui/views/org_view.h"

#include "ui/views/organization_tab.h"
#include "ui/widgets/views/record_tabs.h"

// The base class is given the pointer first; only then is the parameter moved into _organization.
OrgView::OrgView(std::shared_ptr<Organization> organization, bool expanded, QWidget* parent)
    : RecordView(organization, expanded, kindLook(), parent)
    , _organization(std::move(organization))
{ }

RecordKindLook OrgView::kindLook()
{
    return { QStringLiteral("Organization"), QStringLiteral("business"), true };
}

QWidget* OrgView::createContent()
{
    auto* tabs = new RecordTabs;
    tabs->addTab(new OrganizationTab(_organization), tr("Organization"));
    tabs->addSharedTabs(_organization);
    return tabs;
}
