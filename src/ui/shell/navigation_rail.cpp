/*
 * Draws the destination buttons and turns mouse and keyboard input into one destinationSelected
 * signal. An exclusive QButtonGroup holds the selection, and each button's group id equals its
 * position in _buttons. A click reaches the signal through the group's idClicked; the rail also
 * filters its buttons' key presses, moving the focus for the arrows and calling click() for Enter,
 * so both ways meet in the same signal. Painting depends on the checked, hover, pressed and focus
 * states.
 */
#include "ui/shell/navigation_rail.h"

#include "ui/theme/icons.h"

#include <QButtonGroup>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The heights fit the button: 4 above the pill, 32 of pill, a gap of 4 and a label box of 12 + 8
// make 60 of the 64 pixels.
constexpr int indicatorWidth = 56;
constexpr int indicatorHeight = 32;
constexpr int glyphSize = 24;
constexpr int labelPixelSize = 12;
constexpr int buttonWidth = 80;
constexpr int buttonHeight = 64;

} // namespace

RailButton::RailButton(const QString& ligature, const QString& label, QWidget* parent)
    : QAbstractButton(parent)
    , _ligature(ligature)
{
    setText(label);
    setToolTip(label);
    setAccessibleName(label);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize RailButton::sizeHint() const
{
    return { buttonWidth, buttonHeight };
}

void RailButton::setSelectedColor(const QColor& color)
{
    // The stylesheet sets this through the property, possibly after the first paint, hence the
    // repaint request.
    _selectedColor = color;
    update();
}

void RailButton::setUnselectedColor(const QColor& color)
{
    _unselectedColor = color;
    update();
}

void RailButton::setIndicatorColor(const QColor& color)
{
    _indicatorColor = color;
    update();
}

void RailButton::setStateLayerColor(const QColor& color)
{
    _stateLayerColor = color;
    update();
}

void RailButton::enterEvent(QEnterEvent* event)
{
    _hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void RailButton::leaveEvent(QEvent* event)
{
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void RailButton::focusInEvent(QFocusEvent* event)
{
    // The rail's arrow keys also pass TabFocusReason, so they show the ring as Tab does; a mouse
    // click does not.
    _keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void RailButton::focusOutEvent(QFocusEvent* event)
{
    _keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

void RailButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor content = isChecked() ? _selectedColor : _unselectedColor;
    // Centred across the button: at a width of 80 it spans x 12 to 68 and y 4 to 36.
    const QRectF pill((width() - indicatorWidth) / 2.0, 4.0, indicatorWidth, indicatorHeight);
    QPainterPath pillPath;
    pillPath.addRoundedRect(pill, indicatorHeight / 2.0, indicatorHeight / 2.0);

    // The order matters: the translucent state layer has to lie over the indicator, and the glyph
    // is painted last to stay on top of both.
    if (isChecked())
        painter.fillPath(pillPath, _indicatorColor);
    if (_hovered || isDown())
        painter.fillPath(pillPath, _stateLayerColor);
    if (hasFocus() && _keyboardFocus) {
        painter.setPen(QPen(_selectedColor, 2));
        painter.drawPath(pillPath);
    }

    const QIcon glyph = icons::icon(_ligature, content, glyphSize);
    // With the pill's centre at (40, 20), the 24-pixel icon starts at (28, 8).
    const QRect iconRect(static_cast<int>(pill.center().x()) - glyphSize / 2,
                         static_cast<int>(pill.center().y()) - glyphSize / 2, glyphSize, glyphSize);
    glyph.paint(&painter, iconRect);

    QFont labelFont = font();
    labelFont.setPixelSize(labelPixelSize);
    labelFont.setWeight(isChecked() ? QFont::Bold : QFont::Medium);
    painter.setFont(labelFont);
    painter.setPen(content);
    // QRectF::bottom() is y plus height, here 36, so the label starts at 40.
    const QRect labelRect(0, static_cast<int>(pill.bottom()) + 4, width(), labelPixelSize + 8);
    painter.drawText(labelRect, Qt::AlignHCenter | Qt::AlignTop, text());
}

NavigationRail::NavigationRail(QWidget* parent)
    : QWidget(parent)
    , _group(new QButtonGroup(this))
    , _layout(new QVBoxLayout(this))
{
    _group->setExclusive(true);
    _layout->setContentsMargins(0, 12, 0, 12);
    _layout->setSpacing(12);
    // This stretch stays the last item, as addDestination inserts in front of it, and keeps the
    // buttons at the top.
    _layout->addStretch(1);
    // idClicked follows clicks, including click() calls, but not setChecked(), which keeps
    // setCurrentIndex silent.
    connect(_group, &QButtonGroup::idClicked, this, &NavigationRail::destinationSelected);
}

void NavigationRail::addDestination(const QString& ligature, const QString& label)
{
    auto* button = new RailButton(ligature, label, this);
    // count() is still the new button's index until the append below, so id, layout position and
    // list index agree.
    _group->addButton(button, count());
    button->installEventFilter(this);
    _layout->insertWidget(count(), button);
    _buttons.append(button);
}

int NavigationRail::currentIndex() const
{
    return _group->checkedId();
}

void NavigationRail::setCurrentIndex(int index)
{
    // An index out of range gives a null button and leaves the selection as it was.
    if (RailButton* target = button(index))
        target->setChecked(true);
}

bool NavigationRail::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const int index = static_cast<int>(_buttons.indexOf(static_cast<RailButton*>(watched)));
    if (index < 0)
        return QWidget::eventFilter(watched, event);
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Up:
        // At either end the key is still consumed, so the focus stays put and the button's own
        // arrow handling never sees it.
        if (index > 0)
            _buttons[index - 1]->setFocus(Qt::TabFocusReason);
        return true;
    case Qt::Key_Down:
        if (index + 1 < count())
            _buttons[index + 1]->setFocus(Qt::TabFocusReason);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        _buttons[index]->click();
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}
