/*
 * Lays out one agenda row as a focusable card and turns input into two signals: ticked from the
 * check box, openRequested from a left click or Enter. The row changes no record itself; whoever
 * receives the signals does that. The section decides whether there is a check box and a detail
 * line.
 */
#include "ui/frames/agenda_row_view.h"

#include "core/app/date_time.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

// Meetings and birthdays have nothing to complete; rows of the other sections get a check box.
bool canBeTicked(const lists::AgendaRow& row)
{
    return row.section != lists::AgendaSection::Meeting && row.section != lists::AgendaSection::Birthday;
}

} // namespace

AgendaRowView::AgendaRowView(const lists::AgendaRow& row, QDate today, QWidget* parent)
    : QFrame(parent)
    , _row(row)
    , _today(today)
{
    setObjectName(QStringLiteral("agendaRow"));
    setProperty("orlythRole", QStringLiteral("card"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(tr("Open (Enter)"));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    // For other rows _tick stays null, which callers of tick() have to allow for.
    if (canBeTicked(row)) {
        _tick = new QCheckBox(this);
        _tick->setObjectName(QStringLiteral("agendaTick"));
        _tick->setToolTip(tr("Mark as done"));
        // Only ticking is reported; clearing the box emits nothing.
        connect(_tick, &QCheckBox::toggled, this, [this](bool checked) {
            if (checked)
                emit ticked();
        });
        layout->addWidget(_tick);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(row.priority ? QStringLiteral("%1  !").arg(row.title) : row.title, this);
    title->setObjectName(QStringLiteral("agendaTitle"));
    title->setWordWrap(true);
    texts->addWidget(title);
    if (const QString detail = detailText(); !detail.isEmpty()) {
        auto* detailLabel = new QLabel(detail, this);
        detailLabel->setObjectName(QStringLiteral("agendaDetail"));
        detailLabel->setForegroundRole(QPalette::PlaceholderText);
        texts->addWidget(detailLabel);
    }
    layout->addLayout(texts, 1);
}

// Uses only _row and _today, so the constructor can call it once both are set. A project's task
// due today in "Garden" gives "due today · project “Garden”"; without an owner only the date part
// remains.
QString AgendaRowView::detailText() const
{
    if (_row.section == lists::AgendaSection::Birthday || _row.section == lists::AgendaSection::Meeting)
        return {};
    QString when = _row.date == _today ? tr("due today") : tr("due %1").arg(date_time::shownDate(_row.date));
    if (_row.owner.isEmpty())
        return when;
    const QString ownerKind = _row.kind == lists::AgendaKind::ActionItem ? tr("meeting") : tr("project");
    // All three values go into one arg() call, so a "%1" inside an owner's name is not taken for a
    // placeholder.
    return tr("%1 · %2 “%3”").arg(when, ownerKind, _row.owner);
}

void AgendaRowView::mouseReleaseEvent(QMouseEvent* event)
{
    // Counts on release and only inside the row, so pressing and then dragging off the row cancels
    // the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit openRequested();
    // Receivers run before this call, so a directly connected one must not delete the row at once.
    QFrame::mouseReleaseEvent(event);
}

void AgendaRowView::keyPressEvent(QKeyEvent* event)
{
    // Key_Return is the main key and Key_Enter the one on the keypad.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit openRequested();
        return;
    }
    QFrame::keyPressEvent(event);
}
