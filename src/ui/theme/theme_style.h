#pragma once

#include "core/app/app_themes.h"
#include "ui/theme/tonal_palette.h"

#include <QColor>
#include <QObject>
#include <QPalette>
#include <QString>

// Turns a colour theme into the application palette and the one application stylesheet.
//
// The stylesheet styles widgets by the dynamic property `orlythRole`:
//   "rail"               the navigation column; "railAction" its settings and record-set buttons
//   "divider"            the 1-pixel line between rail and page
//   "frameHeader"        a page's header bar (app-bar colour); "headline" its title (32 px, 400)
//   "headerButton"       a round header button, on the theme's icon-button fill when it has one
//   "headerButtonFilled" the add button: white icon on the fill; without a fill its icon takes
//                        the accent colour (see ThemeColors) so that it stays visible
//   "pageBody"           a page's content area (the scaffold-body colour; QFrame or QScrollArea,
//                        or any widget with Qt::WA_StyledBackground)
//   "card"               record cards and cards inside record views (the theme's card colour, the
//                        toolkit's card colour when the theme has none)
//   "cardHeader"         the header bar of a card, a direct child of the card; coloured by the
//                        card's integer property `stripe`: 1 and 2 two neighbouring tones of the
//                        theme's surface ramp, otherwise the app-bar colour. The stripe may also be set on the header itself.
//   "dialogSurface", "dialogHeader", "dialogTitle", "heading", "subheading", "formError",
//   "snackbar", "snackbarText"
// Widgets that change a styled property after being shown call
// `style()->unpolish(w); style()->polish(w);`.

QColor toColor(Argb argb);

// Colours resolved from a theme, for widgets that paint themselves or colour their icons.
struct ThemeColors
{
    ColorScheme scheme;
    QColor window;
    QColor appBar;
    QColor onAppBar;
    QColor headline;
    QColor railBackground;
    QColor railSelected;
    QColor railUnselected;
    QColor railIndicator;
    QColor pageBody;
    QColor page; // the page body as it shows over the window
    QColor card;
    QColor stripeOne;
    QColor stripeTwo;
    QColor onStripe;
    QColor weekendText;
    QColor dialogSurface;
    QColor headerButtonFill; // invalid when the theme has no icon-button extension
    QColor headerButtonIcon;
    QColor headerButtonFilledIcon;
    QColor floatingActionButton;
    QColor icon;
};

ThemeColors themeColors(const ThemeData& theme);
QPalette paletteFor(const ThemeData& theme);
QString styleSheetFor(const ThemeData& theme);

// One colour of content drawn on one background, and the least contrast it needs to be read.
struct ColorPairing
{
    QString use;
    QColor foreground;
    QColor background;
    double minimum;
};
// Every pairing of content and background colour the window draws in `theme`.
QList<ColorPairing> colorPairings(const ThemeData& theme);

// Sets the Fusion style (once), the application palette and the application stylesheet, then
// tells themeStyleNotifier().
void applyTheme(const ThemeData& theme);
// The theme last applied; "blue" before the first applyTheme.
const ThemeData& appliedTheme();

class ThemeStyleNotifier final : public QObject
{
    Q_OBJECT
signals:
    void themeApplied();
};

ThemeStyleNotifier& themeStyleNotifier();
