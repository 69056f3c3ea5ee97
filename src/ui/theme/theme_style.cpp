/*
 * Turns a ThemeData into what Qt draws with: a palette, a style sheet and a list of colour pairs
 * with the contrast they need. themeColors() is the root of all three; it derives a scheme from
 * the theme's seed, lets the theme's fixed colours replace parts of it and shifts some of them in
 * tone until they can be read. styleColors() names those colours for the style sheet, and
 * styleSheetFor() writes them into the template. applyTheme() installs the results on the
 * application, remembers the theme for appliedTheme() and tells listeners last. These functions
 * share the remembered theme and a directory of arrow images.
 */
#include "ui/theme/theme_style.h"

#include "ui/theme/icons.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// The least contrast for text, and for icons, large text and the lines that mark focus.
constexpr double textContrast = 4.5;
constexpr double graphicContrast = 3.0;

// Sets the alpha and does not multiply it: a colour that was already translucent loses its former
// value. The colour is taken by value, so the caller's stays as it was.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// A state layer: the colour laid over a surface on hover or press.
QColor overlay(const QColor& color, double opacity)
{
    return withAlpha(color, opacity);
}

// An opaque colour is written as #rrggbb, others with their alpha on the scale from 0 to 255.
// White at an opacity of 0.08 becomes rgba(255, 255, 255, 20), and the transparent colour rgba(0,
// 0, 0, 0).
QString css(const QColor& color)
{
    if (color.alpha() == 255)
        return color.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

// Stylesheets take images only from files: the drop-down arrow is drawn once per colour into a
// directory that lives as long as the program.
QString arrowImage(const QColor& color)
{
    static QTemporaryDir directory;
    // The colour is part of the name, eight hex digits with leading zeros, so two themes with the
    // same arrow colour share a file and a new colour never overwrites an image a style sheet
    // still points to.
    const QString path
        = directory.filePath(QStringLiteral("expand-more-%1.png").arg(color.rgba(), 8, 16, QLatin1Char('0')));
    if (!QFileInfo::exists(path)) {
        QPixmap pixmap(20, 20);
        pixmap.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixmap is saved. The colour handed to
            // the icon is a fixed one, so the image does not depend on the palette of the moment.
            QPainter painter(&pixmap);
            icons::icon(QStringLiteral("expand_more"), color, 20).paint(&painter, pixmap.rect());
        }
        pixmap.save(path);
    }
    // The path goes into url(...) in the style sheet, where a backslash would be read as an
    // escape.
    return QDir::fromNativeSeparators(path);
}

// Empty until applyTheme() has run for the first time. Being local to a function, the value is
// made on first use and does not depend on the order in which static objects are set up.
std::optional<ThemeData>& lastApplied()
{
    static std::optional<ThemeData> theme;
    return theme;
}

// Each @name@ is replaced by styleSheetFor(), so a new name needs an entry in styleColors() or
// among the values there, and '@' can serve nothing else. The text is read as Latin-1. Most rules
// pick widgets by their orlythRole property, which has to be set before the widget is styled.
// Borders and padding are balanced so that focus moves nothing: a line edit has 1 + 7 pixels above
// its text, focused 2 + 6. Push buttons carry a transparent 2-pixel border for the same reason,
// which the focus rule only colours.
const char* const styleSheetTemplate = R"QSS(
QToolTip {
    background-color: @inverseSurface@;
    color: @onInverseSurface@;
    border: none;
    border-radius: 4px;
    padding: 4px 8px;
}

*[orlythRole="rail"] { background-color: @railBackground@; }
RailButton {
    qproperty-selectedColor: @railSelected@;
    qproperty-unselectedColor: @railUnselected@;
    qproperty-indicatorColor: @railIndicator@;
    qproperty-stateLayerColor: @railStateLayer@;
}
QToolButton[orlythRole="railAction"] {
    background-color: transparent;
    border: none;
    border-radius: 20px;
}
QToolButton[orlythRole="railAction"]:hover { background-color: @railStateLayer@; }
QToolButton[orlythRole="railAction"]:pressed { background-color: @railPressedLayer@; }
QToolButton[orlythRole="railAction"]:focus { border: 2px solid @railSelected@; }

QFrame[orlythRole="divider"] {
    background-color: @outlineVariant@;
    border: none;
}

*[orlythRole="pageBody"] {
    background-color: @pageBody@;
    border: none;
}
QAbstractScrollArea[orlythRole="pageBody"] > QWidget#qt_scrollarea_viewport { background-color: transparent; }
QAbstractScrollArea[orlythRole="pageBody"] > QWidget#qt_scrollarea_viewport > QWidget { background-color: transparent; }

*[orlythRole="frameHeader"] {
    background-color: @appBar@;
    color: @onAppBar@;
}
*[orlythRole="headline"] {
    font-size: @headlineSize@px;
    font-weight: @headlineWeight@;
    color: @headline@;
    background-color: transparent;
    border: none;
}

QToolButton[orlythRole="headerButton"], QToolButton[orlythRole="headerButtonFilled"] {
    background-color: @headerButtonFill@;
    border: none;
    border-radius: 20px;
}
QToolButton[orlythRole="headerButton"]:hover, QToolButton[orlythRole="headerButtonFilled"]:hover {
    background-color: @headerButtonHover@;
}
QToolButton[orlythRole="headerButton"]:pressed, QToolButton[orlythRole="headerButtonFilled"]:pressed {
    background-color: @headerButtonPressed@;
}
QToolButton[orlythRole="headerButton"]:focus, QToolButton[orlythRole="headerButtonFilled"]:focus {
    border: 2px solid @primary@;
}

QFrame[orlythRole="card"] {
    background-color: @card@;
    border: 1px solid @cardBorder@;
    border-radius: 8px;
}
QFrame[orlythRole="notice"] {
    background-color: @secondaryContainer@;
    border: 1px solid @outline@;
    border-radius: 6px;
}
QFrame[orlythRole="notice"] QLabel { color: @onSecondaryContainer@; font-weight: bold; }
QFrame#conflictNotice { margin: 8px 8px 0px 8px; }
*[orlythRole="cardHeader"] {
    background-color: @appBar@;
    border: none;
    border-top-left-radius: 8px;
    border-top-right-radius: 8px;
}
QFrame[orlythRole="card"][stripe="1"] > *[orlythRole="cardHeader"],
*[orlythRole="cardHeader"][stripe="1"] {
    background-color: @stripeOne@;
}
QFrame[orlythRole="card"][stripe="2"] > *[orlythRole="cardHeader"],
*[orlythRole="cardHeader"][stripe="2"] {
    background-color: @stripeTwo@;
}
QFrame[orlythRole="card"][stripe="1"] > *[orlythRole="cardHeader"] QLabel,
QFrame[orlythRole="card"][stripe="2"] > *[orlythRole="cardHeader"] QLabel,
*[orlythRole="cardHeader"][stripe="1"] QLabel,
*[orlythRole="cardHeader"][stripe="2"] QLabel {
    color: @onStripe@;
}
/* The title being edited sits on its header's tone, light or dark, not on a field's white. */
QFrame[orlythRole="card"][stripe="1"] > *[orlythRole="cardHeader"] QLineEdit,
*[orlythRole="cardHeader"][stripe="1"] QLineEdit {
    background-color: @stripeOne@;
    color: @onStripe@;
}
QFrame[orlythRole="card"][stripe="2"] > *[orlythRole="cardHeader"] QLineEdit,
*[orlythRole="cardHeader"][stripe="2"] QLineEdit {
    background-color: @stripeTwo@;
    color: @onStripe@;
}

/* The kind icon alone says a card has a menu. */
QToolButton#recordInfoButton::menu-indicator { image: none; width: 0px; }

QFrame[orlythRole="dialogSurface"] {
    background-color: @dialogSurface@;
    border: 1px solid @outlineVariant@;
    border-radius: 16px;
}
*[orlythRole="dialogHeader"] { background-color: transparent; }
QLabel[orlythRole="dialogTitle"] {
    font-size: 24px;
    font-weight: 400;
    color: @onSurface@;
}
QLabel[orlythRole="heading"] {
    font-size: 18px;
    font-weight: 500;
    color: @onSurface@;
}
QLabel[orlythRole="subheading"] {
    font-size: 15px;
    font-weight: 600;
    color: @primary@;
}
QLabel[orlythRole="formError"] { color: @error@; }
QLabel[orlythRole="emptyState"] {
    color: @onSurfaceVariant@;
    background-color: transparent;
    font-size: 15px;
}
QLabel#unsavedMark {
    color: @onError@;
    background-color: @error@;
    border-radius: 4px;
    padding: 2px 6px;
    font-weight: 600;
}
QLabel[orlythRole="acknowledgement"] { font-size: 14px; }

QToolButton[orlythRole="iconButton"] {
    background-color: transparent;
    border: none;
    border-radius: 20px;
}
QToolButton[orlythRole="iconButton"]:hover { background-color: @surfaceStateLayer@; }
QToolButton[orlythRole="iconButton"]:focus { border: 2px solid @primary@; }

QFrame[orlythRole="snackbar"] {
    background-color: @inverseSurface@;
    border-radius: 8px;
}
QLabel[orlythRole="snackbarText"] {
    color: @onInverseSurface@;
    font-size: 14px;
}

QPushButton {
    background-color: @secondaryContainer@;
    color: @onSecondaryContainer@;
    border: 2px solid transparent;
    border-radius: 18px;
    padding: 6px 20px;
    min-height: 20px;
    font-weight: 600;
}
QPushButton:hover { background-color: @secondaryContainerHover@; }
QPushButton:pressed { background-color: @secondaryContainerPressed@; }
QPushButton:focus { border: 2px solid @primary@; }
QPushButton:default {
    background-color: @primary@;
    color: @onPrimary@;
}
QPushButton:default:hover { background-color: @primaryHover@; }
/* A ring in the fill's own colour would not show. */
QPushButton:default:focus { border: 2px solid @onSurface@; }
QPushButton:disabled {
    background-color: @disabledContainer@;
    color: @disabledContent@;
}

QLineEdit {
    background-color: @fieldBackground@;
    color: @onSurface@;
    border: 1px solid @outline@;
    border-radius: 8px;
    padding: 7px 10px;
    selection-background-color: @primary@;
    selection-color: @onPrimary@;
}
QLineEdit:focus { border: 2px solid @primary@; padding: 6px 9px; }
QLineEdit:disabled { color: @disabledContent@; border-color: @disabledContainer@; }

QCheckBox::indicator, QRadioButton::indicator {
    width: 14px;
    height: 14px;
    border: 2px solid @outline@;
    background-color: @fieldBackground@;
}
QCheckBox::indicator { border-radius: 3px; }
QRadioButton::indicator { border-radius: 9px; }
QCheckBox::indicator:checked {
    border-color: @primary@;
    background-color: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.7, fx: 0.5, fy: 0.5,
        stop: 0 @primary@, stop: 0.55 @primary@, stop: 0.6 @fieldBackground@, stop: 1 @fieldBackground@);
}
QRadioButton::indicator:checked {
    border-color: @primary@;
    background-color: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5,
        stop: 0 @primary@, stop: 0.5 @primary@, stop: 0.6 @fieldBackground@, stop: 1 @fieldBackground@);
}
QCheckBox::indicator:disabled, QRadioButton::indicator:disabled { border-color: @disabledContainer@; }

QFrame[orlythRole="outlinedField"] {
    background-color: @fieldBackground@;
    border: 1px solid @outline@;
    border-radius: 8px;
}
QFrame[orlythRole="outlinedField"] QLineEdit,
QFrame[orlythRole="outlinedField"] QLineEdit:focus {
    background: transparent;
    border: none;
    padding: 4px 0px;
}
QLabel[orlythRole="fieldLabel"] {
    color: @primary@;
    font-size: 12px;
}
QPushButton[orlythRole="textButton"] {
    background: transparent;
    color: @primary@;
    padding: 6px 12px;
}
QPushButton[orlythRole="textButton"]:hover { background-color: @surfaceStateLayer@; }
QPushButton[orlythRole="listRow"] {
    background: transparent;
    color: @onSurface@;
    border: 2px solid transparent;
    border-radius: 8px;
    padding: 6px 8px;
    text-align: left;
    font-weight: 400;
}
QPushButton[orlythRole="listRow"]:hover { background-color: @surfaceStateLayer@; }
QPushButton[orlythRole="listRow"]:focus { border: 2px solid @primary@; }
QPushButton[orlythRole="snackbarAction"] {
    background-color: transparent;
    color: @onInverseSurface@;
    font-weight: bold;
    border: 2px solid transparent;
    border-radius: 8px;
    padding: 4px 12px;
}
QPushButton[orlythRole="snackbarAction"]:hover, QPushButton[orlythRole="snackbarAction"]:focus {
    border-color: @onInverseSurface@;
}

QComboBox {
    background-color: @fieldBackground@;
    color: @onSurface@;
    border: 1px solid @outline@;
    border-radius: 8px;
    padding: 7px 10px;
    min-height: 20px;
    /* A list below the box, all of it: the menu-like popup scrolled its first entries out of sight. */
    combobox-popup: 0;
}
QComboBox:focus { border: 2px solid @primary@; padding: 6px 9px; }
QComboBox::drop-down {
    border: none;
    width: 28px;
    subcontrol-origin: padding;
    subcontrol-position: center right;
}
QComboBox::down-arrow {
    image: url(@comboArrow@);
    width: 20px;
    height: 20px;
}
QComboBox QAbstractItemView {
    background-color: @menuSurface@;
    color: @onSurface@;
    border: 1px solid @outlineVariant@;
    selection-background-color: @secondaryContainer@;
    selection-color: @onSecondaryContainer@;
    outline: none;
}

QTabWidget::pane {
    border: none;
    border-top: 1px solid @outlineVariant@;
}
QTabBar::tab {
    background: transparent;
    color: @onSurfaceVariant@;
    border: none;
    border-bottom: 3px solid transparent;
    padding: 10px 24px;
    font-weight: 600;
}
QTabBar::tab:hover { color: @onSurface@; background-color: @surfaceStateLayer@; }
QTabBar::tab:selected {
    color: @primary@;
    border-bottom: 3px solid @primary@;
}
/* The keyboard is on the tab bar: the current tab is ringed, as every other focused control is. */
QTabBar::tab:selected:focus {
    border: 2px solid @primary@;
    border-bottom: 3px solid @primary@;
    border-radius: 4px;
}
QCheckBox:focus, QRadioButton:focus {
    background-color: @surfaceStateLayer@;
    border-radius: 4px;
}
QCheckBox::indicator:focus, QRadioButton::indicator:focus { border-color: @primary@; }

QScrollArea { border: none; background: transparent; }
QScrollArea > QWidget#qt_scrollarea_viewport { background: transparent; }
QScrollArea > QWidget#qt_scrollarea_viewport > QWidget { background: transparent; }
QScrollBar:vertical {
    background: transparent;
    width: 10px;
    margin: 2px;
}
QScrollBar:horizontal {
    background: transparent;
    height: 10px;
    margin: 2px;
}
QScrollBar::handle:vertical, QScrollBar::handle:horizontal {
    background-color: @scrollHandle@;
    border-radius: 3px;
    min-height: 32px;
    min-width: 32px;
}
QScrollBar::handle:vertical:hover, QScrollBar::handle:horizontal:hover { background-color: @scrollHandleHover@; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
)QSS";

} // namespace

// fromRgba() keeps the alpha byte; the QColor constructor that takes a QRgb would drop it and make
// translucent theme colours opaque.
QColor toColor(Argb argb)
{
    return QColor::fromRgba(argb);
}

// Works in three passes whose order matters. First each colour is taken from the theme where it
// sets one, else from the scheme. Then the colours that depend on others follow: the page as it
// shows, the card header tones and the weekend text. Last, foreground colours are adjusted against
// the backgrounds settled before. The palette, the style sheet and the contrast list each call
// this function anew, so its result may depend on nothing but the theme.
ThemeColors themeColors(const ThemeData& theme)
{
    ThemeColors c;
    // The fallback for what the theme leaves open, and the only source for the colours read
    // straight from the scheme, such as the field outline or the error colour.
    c.scheme = schemeFromSeed(toColor(theme.seed), theme.dark);
    const ColorScheme& s = c.scheme;
    c.window = theme.windowBackground ? toColor(*theme.windowBackground) : s.background;
    c.appBar = theme.appBarBackground ? toColor(*theme.appBarBackground) : s.surface;
    // L* runs from 0 for black to 100 for white. A white bar, at 100, gets the near-black text; a
    // bar at exactly 60 or darker gets white.
    c.onAppBar = lstarOf(c.appBar) > 60 ? QColor(0x1D, 0x1B, 0x20) : QColor(0xFF, 0xFF, 0xFF);
    c.headline = theme.headlineColor ? toColor(*theme.headlineColor) : s.onSurface;
    c.railBackground = theme.railBackground ? toColor(*theme.railBackground) : s.surfaceContainerLow;
    // A theme's own colour wins; without one the choice goes with the indicator set below, since
    // the selected icon is drawn on that indicator: container colours for material3, primary ones
    // otherwise.
    c.railSelected = theme.railSelected ? toColor(*theme.railSelected)
                                        : (theme.material3 ? s.onSecondaryContainer : s.primary);
    c.railUnselected = theme.railUnselected ? toColor(*theme.railUnselected) : s.onSurfaceVariant;
    c.railIndicator = theme.material3 ? s.secondaryContainer : s.primaryContainer;
    // Without a scaffold body the page is transparent and the window's colour shows through.
    c.pageBody = theme.scaffoldBody ? toColor(theme.scaffoldBody->backgroundColor) : QColor(Qt::transparent);
    // Without a card extension the toolkit's own card colour: the low surface container.
    c.card = theme.card ? toColor(theme.card->cardColor)
                        : (theme.cardColor ? toColor(*theme.cardColor) : s.surfaceContainerLow);
    c.dialogSurface = theme.material3 ? s.surfaceContainerHigh : s.surfaceContainerLowest;
    c.floatingActionButton
        = theme.floatingActionButtonBackground ? toColor(*theme.floatingActionButtonBackground) : s.primary;
    c.icon = theme.iconColor ? toColor(*theme.iconColor) : s.onSurfaceVariant;
    // The colour the eye sees behind a page, with a translucent body laid over the window.
    // Contrast has to be measured against this one, so it must be set after both of its parts and
    // before the headline is adjusted.
    c.page = composedOver(c.pageBody, c.window);
    // Alternate card headers: two neighbouring tones of the theme's own surface ramp, light or dark.
    // Purple's headers are dark surfaces on its light pages, so its cards stand out as the dark
    // theme's do.
    const bool darkHeaders = theme.dark || theme.name == QLatin1String("purple");
    // A dark theme, and a light one without dark headers, uses its own scheme. For a light purple
    // theme a second, dark scheme is made from the same seed, which keeps the hue.
    const ColorScheme headerScheme = darkHeaders && !theme.dark ? schemeFromSeed(toColor(theme.seed), true) : s;
    c.stripeOne = headerScheme.surfaceContainerHigh;
    c.stripeTwo = headerScheme.surfaceContainer;
    // Taken from the same scheme as the two stripes. With the page's own scheme, purple would get
    // dark text on its dark headers.
    c.onStripe = headerScheme.onSurface;
    // Measured against the tone that paletteFor() uses as Base and colorPairings() calls `base`.
    // The three places choose it by the same condition and have to stay in step.
    c.weekendText = withContrast(s.error, theme.dark ? s.surfaceContainer : s.surfaceContainerLowest,
                                 textContrast);
    // A theme's fixed colours keep their hue but move in tone until they can be read.
    c.railSelected = withContrast(withContrast(c.railSelected, c.railBackground, textContrast),
                                  c.railIndicator, graphicContrast);
    // The unselected label and icon have no indicator behind them, so the rail's background is the
    // one that counts, and the stricter limit for text covers the icon too.
    c.railUnselected = withContrast(c.railUnselected, c.railBackground, textContrast);
    c.headline = withContrast(c.headline, c.page, textContrast);
    // Has to come before the header buttons below, which read the adjusted icon colour when they
    // choose their own.
    c.icon = withContrast(c.icon, c.card, graphicContrast);
    // A theme with this part gives its header buttons a fill and white icons. In the other case
    // headerButtonFill is not assigned here, and styleColors() and colorPairings() ask isValid()
    // to learn whether there is a fill.
    if (theme.iconButton) {
        c.headerButtonFill = toColor(theme.iconButton->backgroundColor);
        c.headerButtonIcon = QColor(Qt::white);
        c.headerButtonFilledIcon = QColor(Qt::white);
    } else {
        // No fill: a white icon would vanish on a light app bar, so the add button takes the
        // accent colour where that stands out from the bar, else the bar's own content colour.
        c.headerButtonIcon = contrastRatio(c.icon, c.appBar) >= 3.0 ? c.icon : c.onAppBar;
        // The same choice for the add button, starting from the accent colour: at a ratio of 3.0
        // or more against the bar it is kept, at 2.9 the bar's content colour takes its place.
        c.headerButtonFilledIcon
            = contrastRatio(c.floatingActionButton, c.appBar) >= 3.0 ? c.floatingActionButton : c.onAppBar;
    }
    return c;
}

// Colours what the style sheet does not reach: widgets without a rule of their own, and code that
// asks the palette directly, such as the icon engine when an icon has no colour. Where a rule of
// the sheet sets a colour, that rule wins over the palette.
QPalette paletteFor(const ThemeData& theme)
{
    const ThemeColors c = themeColors(theme);
    const ColorScheme& s = c.scheme;
    QPalette p;
    // In a dark theme raised surfaces are lighter than the window, so the button takes a higher
    // tone there than in a light theme.
    const QColor button = theme.dark ? s.surfaceContainerHigh : s.surfaceContainerLow;
    // Both groups get the same colours, so nothing changes its look when the window loses the
    // focus.
    for (auto group : { QPalette::Active, QPalette::Inactive }) {
        p.setColor(group, QPalette::Window, c.window);
        p.setColor(group, QPalette::WindowText, s.onSurface);
        // Lists and other entry areas: the lowest, lightest container in a light theme, a middle
        // tone in a dark one. AlternateBase below sits next to it on the same ramp, so alternating
        // rows differ only slightly.
        p.setColor(group, QPalette::Base, theme.dark ? s.surfaceContainer : s.surfaceContainerLowest);
        p.setColor(group, QPalette::AlternateBase,
                   theme.dark ? s.surfaceContainerHigh : s.surfaceContainerLow);
        p.setColor(group, QPalette::Text, s.onSurface);
        p.setColor(group, QPalette::PlaceholderText, s.onSurfaceVariant);
        p.setColor(group, QPalette::Button, button);
        p.setColor(group, QPalette::ButtonText, s.onSurface);
        p.setColor(group, QPalette::BrightText, s.error);
        // Selected rows take the primary colour; icons without a colour of their own follow with
        // HighlightedText when they are drawn as selected.
        p.setColor(group, QPalette::Highlight, s.primary);
        p.setColor(group, QPalette::HighlightedText, s.onPrimary);
        p.setColor(group, QPalette::Link, s.primary);
        p.setColor(group, QPalette::LinkVisited, s.tertiary);
        p.setColor(group, QPalette::ToolTipBase, s.inverseSurface);
        p.setColor(group, QPalette::ToolTipText, s.onInverseSurface);
        // lighter(130) multiplies the brightness by 1.3: a button of brightness 48 gives about 62.
        // These edge colours are derived from the button's tone so that bevels drawn by the style
        // match it.
        p.setColor(group, QPalette::Light, button.lighter(130));
        p.setColor(group, QPalette::Midlight, button.lighter(115));
        p.setColor(group, QPalette::Mid, s.outlineVariant);
        p.setColor(group, QPalette::Dark, s.outline);
        p.setColor(group, QPalette::Shadow, s.shadow);
    }
    // Disabled widgets keep the surfaces of active ones; what marks them is the faded text and
    // selection set below.
    p.setColor(QPalette::Disabled, QPalette::Window, c.window);
    p.setColor(QPalette::Disabled, QPalette::Base,
               theme.dark ? s.surfaceContainer : s.surfaceContainerLowest);
    p.setColor(QPalette::Disabled, QPalette::Button, button);
    // Text at 38% opacity lets the surface under it show through, so one colour suits the window,
    // fields and buttons alike. The icon engine takes WindowText of this group without fading it
    // again.
    for (auto role :
         { QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText })
        p.setColor(QPalette::Disabled, role, withAlpha(s.onSurface, 0.38));
    // A selection in a disabled widget stays visible as a faint tint instead of the full primary
    // colour, and its text fades like other disabled text.
    p.setColor(QPalette::Disabled, QPalette::Highlight, withAlpha(s.onSurface, 0.12));
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, withAlpha(s.onSurface, 0.38));
    p.setColor(QPalette::Disabled, QPalette::ToolTipBase, s.inverseSurface);
    p.setColor(QPalette::Disabled, QPalette::ToolTipText, s.onInverseSurface);
    p.setColor(QPalette::Disabled, QPalette::Light, button.lighter(130));
    p.setColor(QPalette::Disabled, QPalette::Midlight, button.lighter(115));
    p.setColor(QPalette::Disabled, QPalette::Mid, s.outlineVariant);
    p.setColor(QPalette::Disabled, QPalette::Dark, s.outline);
    p.setColor(QPalette::Disabled, QPalette::Shadow, s.shadow);
    return p;
}

// Every colour the style sheet uses, by the name it has there.
QHash<QString, QColor> styleColors(const ThemeData& theme)
{
    const ThemeColors c = themeColors(theme);
    const ColorScheme& s = c.scheme;
    // With a fill, hover and press make the fill itself lighter or darker. Without one there is
    // nothing to shade, so a translucent layer is laid over the app bar instead.
    const bool hasFill = c.headerButtonFill.isValid();
    // The layer has to stand out from the surface below it: white brightens a dark theme, the dark
    // text colour dims a light one.
    const QColor layerBase = theme.dark ? QColor(Qt::white) : s.onSurface;
    // A key is the name between the '@' signs of the template, spelled exactly alike. Hover and
    // press differ by strength: a rail action gets a layer of 8% and then 14%. Filled colours are
    // shaded by factors instead, where lighter(112) multiplies the brightness by 1.12 and
    // darker(112) divides by it, so 200 becomes 224 or about 179. Container colours turn lighter
    // in a dark theme and darker in a light one, away from the surface behind them.
    QHash<QString, QColor> colors = {
        { QStringLiteral("inverseSurface"), s.inverseSurface },
        { QStringLiteral("onInverseSurface"), s.onInverseSurface },
        { QStringLiteral("railBackground"), c.railBackground },
        { QStringLiteral("railSelected"), c.railSelected },
        { QStringLiteral("railUnselected"), c.railUnselected },
        { QStringLiteral("railIndicator"), c.railIndicator },
        { QStringLiteral("railStateLayer"), overlay(layerBase, 0.08) },
        { QStringLiteral("railPressedLayer"), overlay(layerBase, 0.14) },
        { QStringLiteral("outline"), s.outline },
        { QStringLiteral("outlineVariant"), s.outlineVariant },
        { QStringLiteral("pageBody"), c.pageBody },
        { QStringLiteral("appBar"), c.appBar },
        { QStringLiteral("onAppBar"), c.onAppBar },
        { QStringLiteral("headline"), c.headline },
        { QStringLiteral("headerButtonFill"),
          hasFill ? c.headerButtonFill : QColor(Qt::transparent) },
        { QStringLiteral("headerButtonHover"),
          hasFill ? c.headerButtonFill.lighter(112) : overlay(layerBase, 0.08) },
        { QStringLiteral("headerButtonPressed"),
          hasFill ? c.headerButtonFill.darker(112) : overlay(layerBase, 0.14) },
        { QStringLiteral("primary"), s.primary },
        { QStringLiteral("onPrimary"), s.onPrimary },
        { QStringLiteral("primaryHover"), theme.dark ? s.primary.lighter(108) : s.primary.lighter(120) },
        { QStringLiteral("card"), c.card },
        { QStringLiteral("cardBorder"), withAlpha(s.outlineVariant, theme.dark ? 0.6 : 0.9) },
        { QStringLiteral("stripeOne"), c.stripeOne },
        { QStringLiteral("stripeTwo"), c.stripeTwo },
        { QStringLiteral("onStripe"), c.onStripe },
        { QStringLiteral("dialogSurface"), c.dialogSurface },
        { QStringLiteral("onSurface"), s.onSurface },
        { QStringLiteral("onSurfaceVariant"), s.onSurfaceVariant },
        { QStringLiteral("error"), s.error },
        { QStringLiteral("onError"), s.onError },
        { QStringLiteral("secondaryContainer"), s.secondaryContainer },
        { QStringLiteral("onSecondaryContainer"), s.onSecondaryContainer },
        { QStringLiteral("secondaryContainerHover"),
          theme.dark ? s.secondaryContainer.lighter(118) : s.secondaryContainer.darker(106) },
        { QStringLiteral("secondaryContainerPressed"),
          theme.dark ? s.secondaryContainer.lighter(132) : s.secondaryContainer.darker(112) },
        { QStringLiteral("disabledContainer"), overlay(s.onSurface, 0.12) },
        { QStringLiteral("disabledContent"), overlay(s.onSurface, 0.38) },
        { QStringLiteral("fieldBackground"),
          theme.dark ? s.surfaceContainerHighest : s.surfaceContainerLowest },
        { QStringLiteral("menuSurface"),
          theme.dark ? s.surfaceContainerHigh : s.surfaceContainerLowest },
        { QStringLiteral("surfaceStateLayer"), overlay(layerBase, 0.06) },
        { QStringLiteral("scrollHandle"), overlay(s.onSurface, 0.28) },
        { QStringLiteral("scrollHandleHover"), overlay(s.onSurface, 0.45) },
    };
    return colors;
}

// Collects the values of the placeholders, three set here and the rest from styleColors(), and
// writes them into a copy of the template. Besides building text it may write a file: the arrow
// image of a colour not used before.
QString styleSheetFor(const ThemeData& theme)
{
    const ThemeColors c = themeColors(theme);
    // These three are no colours for css() to write: two plain numbers, to which the template adds
    // the unit where one is needed, and the path of an image.
    QHash<QString, QString> values = {
        { QStringLiteral("headlineSize"), QString::number(theme.headlineSize) },
        { QStringLiteral("headlineWeight"), QString::number(theme.headlineWeight) },
        { QStringLiteral("comboArrow"), arrowImage(c.scheme.onSurfaceVariant) },
    };
    const QHash<QString, QColor> colors = styleColors(theme);
    // The names must not repeat one of the three above, as insert() would replace its value.
    for (auto it = colors.cbegin(); it != colors.cend(); ++it)
        values.insert(it.key(), css(it.value()));
    QString sheet = QString::fromLatin1(styleSheetTemplate);
    // The hash has no fixed order, and none is needed: the sign on both sides keeps @primary@ from
    // matching inside @primaryHover@. A value that is not used in the template does no harm.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        sheet.replace(QLatin1Char('@') + it.key() + QLatin1Char('@'), it.value());
    // A sign left over means a placeholder without a value, through a misspelt or forgotten name.
    // The check runs in debug builds only; in a release build Qt would be handed the unresolved
    // rule.
    Q_ASSERT(!sheet.contains(QLatin1Char('@')));
    return sheet;
}

// Names the foreground and background colours that meet on screen, each with the least contrast it
// needs. The function measures nothing itself; a caller can compare each pair with its limit.
// Colours come from the same sources as the style sheet, so the list follows a change of tone by
// itself, but a rule that brings new colours together needs a new row.
QList<ColorPairing> colorPairings(const ThemeData& theme)
{
    const ThemeColors c = themeColors(theme);
    const ColorScheme& s = c.scheme;
    // Being const, the hash answers an unknown name with an invalid colour instead of an error, so
    // the names looked up below must match those in styleColors().
    const QHash<QString, QColor> r = styleColors(theme);
    // The Base colour of the palette, on which lists and the weekend days are drawn; the same
    // choice as in paletteFor().
    const QColor base = theme.dark ? s.surfaceContainer : s.surfaceContainerLowest;
    // Translucent layers are checked as they show over what lies under them.
    const auto over = [](const QColor& layer, const QColor& under) { return composedOver(layer, under); };
    // Judged on a dialog's surface, which would show through if the pressed tone were translucent.
    const QColor pressedButton = over(r[QStringLiteral("secondaryContainerPressed")], c.dialogSurface);
    // Without a fill the header button is transparent, so its icon is seen against the app bar.
    const QColor headerButton = c.headerButtonFill.isValid() ? c.headerButtonFill : c.appBar;
    // The same foreground can appear several times, because it must be readable on each of its
    // backgrounds: the selected rail colour needs 4.5 as a label on the rail but 3.0 as an icon on
    // the indicator. Focus rings are paired with what surrounds the control. The default button's
    // ring is therefore checked with onSurface against the dialog, not with the primary colour
    // that fills the button.
    return {
        { QStringLiteral("rail label, selected"), c.railSelected, c.railBackground, textContrast },
        { QStringLiteral("rail icon, selected"), c.railSelected, c.railIndicator, graphicContrast },
        { QStringLiteral("rail label"), c.railUnselected, c.railBackground, textContrast },
        { QStringLiteral("rail action icon"), c.railUnselected, c.railBackground, graphicContrast },
        { QStringLiteral("rail focus ring"), c.railSelected, c.railBackground, graphicContrast },
        { QStringLiteral("page headline"), c.headline, c.page, textContrast },
        { QStringLiteral("page header text"), c.onAppBar, c.appBar, textContrast },
        { QStringLiteral("header button icon"), c.headerButtonIcon, headerButton, graphicContrast },
        { QStringLiteral("add button icon"), c.headerButtonFilledIcon, headerButton, graphicContrast },
        { QStringLiteral("empty list sentence"), s.onSurfaceVariant, c.page, textContrast },
        { QStringLiteral("card header title, odd rows"), c.onStripe, c.stripeOne, textContrast },
        { QStringLiteral("card header title, even rows"), c.onStripe, c.stripeTwo, textContrast },
        { QStringLiteral("card header title, unstriped"), c.onAppBar, c.appBar, textContrast },
        { QStringLiteral("card text"), s.onSurface, c.card, textContrast },
        { QStringLiteral("card secondary text"), s.onSurfaceVariant, c.card, textContrast },
        { QStringLiteral("card icon"), c.icon, c.card, graphicContrast },
        { QStringLiteral("dialog text"), s.onSurface, c.dialogSurface, textContrast },
        { QStringLiteral("dialog subheading"), s.primary, c.dialogSurface, textContrast },
        { QStringLiteral("dialog error"), s.error, c.dialogSurface, textContrast },
        { QStringLiteral("tab label"), s.onSurfaceVariant, c.dialogSurface, textContrast },
        { QStringLiteral("tab label on the page"), s.onSurfaceVariant, c.card, textContrast },
        { QStringLiteral("selected tab label"), s.primary, c.card, textContrast },
        { QStringLiteral("text button"), s.primary, c.dialogSurface, textContrast },
        { QStringLiteral("text button on a card"), s.primary, c.card, textContrast },
        { QStringLiteral("button"), s.onSecondaryContainer, s.secondaryContainer, textContrast },
        { QStringLiteral("button, pressed"), s.onSecondaryContainer, pressedButton, textContrast },
        { QStringLiteral("default button"), s.onPrimary, s.primary, textContrast },
        { QStringLiteral("default button, hovered"), s.onPrimary, r[QStringLiteral("primaryHover")], textContrast },
        { QStringLiteral("field text"), s.onSurface, r[QStringLiteral("fieldBackground")], textContrast },
        { QStringLiteral("field placeholder"), s.onSurfaceVariant, r[QStringLiteral("fieldBackground")], textContrast },
        { QStringLiteral("field label"), s.primary, r[QStringLiteral("fieldBackground")], textContrast },
        { QStringLiteral("field focus ring"), s.primary, r[QStringLiteral("fieldBackground")], graphicContrast },
        { QStringLiteral("focus ring on a card"), s.primary, c.card, graphicContrast },
        { QStringLiteral("focus ring on the page"), s.primary, c.page, graphicContrast },
        { QStringLiteral("default button focus ring"), s.onSurface, c.dialogSurface, graphicContrast },
        { QStringLiteral("field outline"), s.outline, r[QStringLiteral("fieldBackground")], graphicContrast },
        { QStringLiteral("selected text"), s.onPrimary, s.primary, textContrast },
        { QStringLiteral("list text"), s.onSurface, base, textContrast },
        { QStringLiteral("menu text"), s.onSurface, r[QStringLiteral("menuSurface")], textContrast },
        { QStringLiteral("menu selection"), s.onSecondaryContainer, s.secondaryContainer, textContrast },
        { QStringLiteral("date picker weekend"), c.weekendText, base, textContrast },
        { QStringLiteral("notice"), s.onSecondaryContainer, s.secondaryContainer, textContrast },
        { QStringLiteral("unsaved mark"), s.onError, s.error, textContrast },
        { QStringLiteral("snackbar and tooltip"), s.onInverseSurface, s.inverseSurface, textContrast },
    };
}

// May be called again at each change of theme. The order counts: the base style and font are set
// once, the theme is remembered, the palette and the style sheet are installed, and listeners hear
// of it when all of that is in place. It needs the QApplication to exist.
void applyTheme(const ThemeData& theme)
{
    // The static value makes this run at the first call only. Fusion draws from the palette on
    // each platform, unlike native styles that may ignore parts of it. A size in pixels leaves the
    // font without a point size, which is the case scaledFont() handles.
    static const bool fusionSet = [] {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QFont font = QApplication::font();
        font.setPixelSize(14);
        QApplication::setFont(font);
        return true;
    }();
    Q_UNUSED(fusionSet);
    // Stored before the palette and the sheet, since installing them sends change events to
    // widgets, and code that asks appliedTheme() while handling one should get the new theme.
    lastApplied() = theme;
    // Set before the style sheet, so that icons without a colour, redrawn while widgets are styled
    // again, already read the new palette.
    QApplication::setPalette(paletteFor(theme));
    qApp->setStyleSheet(styleSheetFor(theme));
    // Comes last: whoever redraws on this signal finds the theme, the palette and the style sheet
    // all changed.
    emit themeStyleNotifier().themeApplied();
}

// The reference points to the stored theme, which the next applyTheme() overwrites in place. Code
// that wants to compare old and new has to take a copy.
const ThemeData& appliedTheme()
{
    if (const auto& theme = lastApplied())
        return *theme;
    // Before the first applyTheme() the blue theme stands in. The result of the search is used
    // unchecked, so a theme of that name has to exist.
    return *findTheme(QStringLiteral("blue"));
}

// One object for the whole program, made at the first call, so that applyTheme() and its listeners
// meet at the same sender whichever of them comes first.
ThemeStyleNotifier& themeStyleNotifier()
{
    static ThemeStyleNotifier notifier;
    return notifier;
}
