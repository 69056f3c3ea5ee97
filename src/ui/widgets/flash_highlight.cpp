/*
 * Covers a widget with a rounded tint in the highlight colour and fades it by animating the alpha
 * that paintEvent() reads. The overlay is a child of its target and filters the target's events to
 * keep covering it.
 */
#include "ui/widgets/flash_highlight.h"

#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace {

constexpr int kStartAlpha = 110;
constexpr int kCornerRadius = 12;

} // namespace

FlashHighlight* FlashHighlight::flash(QWidget* target)
{
    // Deleted at once, not later, so the old tint is gone before the new one is laid and the two
    // never add up.
    if (auto* running = target->findChild<FlashHighlight*>(QString(), Qt::FindDirectChildrenOnly))
        delete running;
    return new FlashHighlight(target);
}

FlashHighlight::FlashHighlight(QWidget* target)
    : QWidget(target)
{
    setObjectName(QStringLiteral("flashHighlight"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(target->rect());
    target->installEventFilter(this);

    auto* fade = new QVariantAnimation(this);
    fade->setStartValue(kStartAlpha);
    fade->setEndValue(0);
    fade->setDuration(kDurationMs);
    // The fade starts slowly: at half the time only a quarter of the way is done, leaving an alpha
    // of about 82 of 110.
    fade->setEasingCurve(QEasingCurve::InQuad);
    connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _alpha = value.toInt();
        update();
    });
    connect(fade, &QVariantAnimation::finished, this, &QObject::deleteLater);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    raise();
    show();
}

bool FlashHighlight::eventFilter(QObject* watched, QEvent* event)
{
    // The tint follows the target's size, and is raised again when a child is added, which would
    // otherwise lie on top of it.
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    else if (watched == parent() && event->type() == QEvent::ChildAdded)
        raise();
    return QWidget::eventFilter(watched, event);
}

void FlashHighlight::paintEvent(QPaintEvent*)
{
    QColor tint = palette().color(QPalette::Highlight);
    tint.setAlpha(_alpha);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawRoundedRect(rect(), kCornerRadius, kCornerRadius);
}
