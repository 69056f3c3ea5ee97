/*
 * Lays out a page's header bar as one row: the title, a stretch, then the controls a page appends,
 * in call order. Each icon button is kept with its ligature and fill flag, because its icon is
 * drawn in a theme colour and has to be made again when the theme changes. The theme signal and
 * the adding of a button both lead to the same recolouring pass.
 */
#include "ui/frames/frame_header.h"

#include "ui/theme/icons.h"
#include "ui/theme/theme_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace {

constexpr int buttonSize = 40;
constexpr int iconSize = 24;

} // namespace

FrameHeader::FrameHeader(const QString& title, QWidget* parent)
    : QWidget(parent)
    , _title(new QLabel(title, this))
    , _layout(new QHBoxLayout(this))
{
    setProperty("orlythRole", QStringLiteral("frameHeader"));
    // Without this attribute a QWidget subclass does not paint the background that a style sheet
    // gives it.
    setAttribute(Qt::WA_StyledBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    _title->setProperty("orlythRole", QStringLiteral("headline"));
    _title->setTextInteractionFlags(Qt::NoTextInteraction);
    _layout->setContentsMargins(24, 12, 16, 12);
    _layout->setSpacing(8);
    _layout->addWidget(_title);
    // Controls are added after this stretch, so it pushes them to the right edge.
    _layout->addStretch(1);
    setMinimumHeight(72);
    connect(&themeStyleNotifier(), &ThemeStyleNotifier::themeApplied, this, &FrameHeader::_updateButtonIcons);
}

QToolButton* FrameHeader::addIconButton(const QString& ligature, const QString& toolTip, bool filled)
{
    auto* button = new QToolButton(this);
    button->setProperty("orlythRole",
                        filled ? QStringLiteral("headerButtonFilled") : QStringLiteral("headerButton"));
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    button->setFixedSize(buttonSize, buttonSize);
    button->setIconSize(QSize(iconSize, iconSize));
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::StrongFocus);
    _buttons.append({ button, ligature, filled });
    _layout->addWidget(button);
    // Makes the icons of all buttons again, which also gives the new button its first one.
    _updateButtonIcons();
    return button;
}

void FrameHeader::addWidget(QWidget* widget)
{
    _layout->addWidget(widget);
}

void FrameHeader::_updateButtonIcons()
{
    const ThemeColors colors = themeColors(appliedTheme());
    for (const IconButton& entry : _buttons) {
        const QColor color = entry.filled ? colors.headerButtonFilledIcon : colors.headerButtonIcon;
        entry.button->setIcon(icons::icon(entry.ligature, color, iconSize));
    }
}
