/*
 * Lays a word-wrapped label over a list's viewport. The label is a child of the viewport and
 * filters its events, so each resize of the viewport places it anew.
 */
#include "ui/widgets/empty_state.h"

#include <QAbstractScrollArea>
#include <QEvent>

#include <algorithm>

namespace {

constexpr int kSideMargin = 16;
constexpr int kTopMargin = 24;

} // namespace

EmptyState::EmptyState(QAbstractScrollArea* list)
    : QLabel(list->viewport())
{
    setObjectName(QStringLiteral("emptyState"));
    setProperty("orlythRole", QStringLiteral("emptyState"));
    setWordWrap(true);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
    list->viewport()->installEventFilter(this);
}

void EmptyState::showWhen(bool empty)
{
    const bool shown = empty && !text().isEmpty();
    if (shown) {
        // Placed before it is shown, since the text may have changed since the last placing.
        _place();
        raise();
    }
    setVisible(shown);
}

bool EmptyState::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        _place();
    return QLabel::eventFilter(watched, event);
}

void EmptyState::_place()
{
    const auto* viewport = parentWidget();
    // A viewport 300 wide leaves 268 for the text; one narrower than both margins gives 0, not a
    // negative width.
    const int width = std::max(0, viewport->width() - 2 * kSideMargin);
    setGeometry(kSideMargin, kTopMargin, width, heightForWidth(width));
}
