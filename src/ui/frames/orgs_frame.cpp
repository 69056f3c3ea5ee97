/*
 * Fits the shared letter group page to organizations: the constructor hands over the texts, kind
 * keys and icon and starts the first reading, and the two coroutines pass on to the base class's
 * loading and creating.
 */
#include "ui/frames/orgs_frame.h"

#include "ui/shell/navigation_rail.h"


OrgsFrame::OrgsFrame(QWidget* parent)
    : LetterGroupFrame({ tr("Organizations"), RecordKind::Org, QStringLiteral("organization"),
                         QStringLiteral("business"), QStringLiteral("OrgsFrame"), false,
                         tr("No organizations under %1.") },
                       parent)
{
    setObjectName(QStringLiteral("orgsFrame"));
    startLoading();
}

QCoro::Task<void> OrgsFrame::_loadOrgs(int group, KSRecordPtr newOrg)
{
    setSelectedGroup(group);
    co_await loadGroup(std::move(newOrg));
}

QCoro::Task<void> OrgsFrame::_showAddOrgDialog()
{
    co_await createAndShow();
}
