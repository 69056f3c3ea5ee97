/*
 * Provides the frameless modal box that other dialogs fill through its content layout. A mask
 * rebuilt on resize gives it round corners, and the mouse handlers stand in for the missing title
 * bar by moving the window during a left-button drag.
 */
#include "ui/widgets/dialogs/rounded_dialog.h"

#include <QBitmap>
#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

RoundedDialog::RoundedDialog(const QSize& boxSize, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , _surface(new QFrame(this))
    , _contentLayout(new QVBoxLayout(_surface))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(boxSize);
    _surface->setProperty("orlythRole", QStringLiteral("dialogSurface"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_surface);
    _contentLayout->setContentsMargins(24, 20, 24, 20);
    _contentLayout->setSpacing(12);
}

void RoundedDialog::resizeEvent(QResizeEvent* event)
{
    // The mask clips the window itself, so the corners are round without a compositor.
    QBitmap mask(size());
    // Bits of color0 are cut away from the window and bits of color1 stay visible.
    mask.fill(Qt::color0);
    {
        // The inner scope ends the painter before the finished bitmap is used as the mask.
        QPainter painter(&mask);
        painter.setBrush(Qt::color1);
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(rect(), cornerRadius, cornerRadius);
    }
    setMask(mask);
    QDialog::resizeEvent(event);
}

void RoundedDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        _dragging = true;
        // The distance from the frame's corner stays constant while dragging: a press at (510,
        // 320) on a frame at (500, 300) stores (10, 20), and moving to (610, 420) puts the frame
        // at (600, 400).
        _dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void RoundedDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (_dragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - _dragOffset);
        event->accept();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void RoundedDialog::mouseReleaseEvent(QMouseEvent* event)
{
    _dragging = false;
    QDialog::mouseReleaseEvent(event);
}
