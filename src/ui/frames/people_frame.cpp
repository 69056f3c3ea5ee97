/*
 * Configures a letter-grouped page for person records, starts loading once the object name is set,
 * and hands adding over to the base's create-and-show step.
 */
#include "ui/frames/people_frame.h"

#include "core/records/ks_record.h"


PeopleFrame::PeopleFrame(QWidget* parent)
    : LetterGroupFrame({ tr("People"), RecordKind::Person, QStringLiteral("person"), QStringLiteral("person"),
                         QStringLiteral("PeopleFrame"), true, tr("Nobody under %1.") },
                       parent)
{
    setObjectName(QStringLiteral("peopleFrame"));
    startLoading();
}

QCoro::Task<void> PeopleFrame::_showAddPersonDialog()
{
    co_await createAndShow();
}
