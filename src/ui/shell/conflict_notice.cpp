/*
 * Shows a strip with the number of records in conflict and opens the review dialog from its
 * button. The count is not kept here: PendingConflicts holds it, and its changed signal makes the
 * strip read it again. The same step sets the text and decides whether the strip is visible.
 */
#include "ui/shell/conflict_notice.h"

#include "core/sync/pending_conflicts.h"
#include "ui/widgets/dialogs/conflict_review_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

ConflictNotice::ConflictNotice(QWidget* parent)
    : QFrame(parent)
    , _label(new QLabel(this))
    , _review(new QPushButton(tr("Review"), this))
{
    setObjectName(QStringLiteral("conflictNotice"));
    setProperty("orlythRole", QStringLiteral("notice"));
    _label->setObjectName(QStringLiteral("conflictNoticeText"));
    _label->setWordWrap(true);
    _label->setToolTip(tr("A sync engine kept a second version of these records because two computers changed "
                          "them before they met. Review shows both versions and lets you choose."));
    _review->setObjectName(QStringLiteral("conflictReviewButton"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 8, 6);
    row->setSpacing(8);
    row->addWidget(_label, 1);
    row->addWidget(_review);
    connect(_review, &QPushButton::clicked, this, [this] { ConflictReviewDialog::show(this); });
    connect(&PendingConflicts::instance(), &PendingConflicts::changed, this, &ConflictNotice::_update);
    // The signal only reports later changes, so the conflicts already pending are read once here.
    _update();
}

QString ConflictNotice::text() const
{
    return _label->text();
}

QString ConflictNotice::textFor(int records)
{
    return records == 1 ? tr("1 record has a second version from another computer")
                        : tr("%1 records have a second version from another computer").arg(records);
}

// At 0 the strip is hidden, so the text "0 records have…" is set but not seen; from 1 on it shows
// itself again.
void ConflictNotice::_update()
{
    const int records = PendingConflicts::instance().count();
    _label->setText(textFor(records));
    setVisible(records > 0);
}
