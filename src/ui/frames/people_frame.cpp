#include "ui/frames/people_frame.h"

#include "core/records/ks_record.h"

#include <QPointer>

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
    QPointer<PeopleFrame> self(this);
    co_await createRecord();
    // A person shows only once stored, which takes both names.
    if (self)
        co_await _loadPeople();
}
