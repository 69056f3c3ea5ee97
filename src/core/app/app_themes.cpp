/*
 * Builds the fixed table of colour themes and finds themes in it by name. Blue, green and red
 * share one recipe fed with four colours, while purple and dark set their fields one by one. The
 * table is filled once, on first use, and not changed afterwards, so callers may keep the pointers
 * they get.
 */
#include "core/app/app_themes.h"

#include <map>

namespace {

struct SwatchColours
{
    Argb seed;
    Argb shade100;
    Argb shade800;
    Argb iconButton;
};

// Leaves dark and material3 false and the window, rail, headline and cardColor values absent.
ThemeData swatchTheme(const QString& name, const SwatchColours& colours)
{
    ThemeData theme;
    theme.name = name;
    theme.seed = colours.seed;
    theme.appBarBackground = colours.shade100;
    theme.iconColor = colours.shade800;
    theme.floatingActionButtonBackground = colours.shade800;
    theme.scaffoldBody = CustomScaffoldBodyTheme { 0x4DFFFFFF, 0xFF000000 };
    theme.iconButton = CustomIconButtonTheme { colours.iconButton };
    theme.card = CustomCardTheme { 0xFFFFFFFF };
    return theme;
}

ThemeData purpleTheme()
{
    ThemeData theme;
    theme.name = QStringLiteral("purple");
    theme.seed = 0xFF9C27B0;
    theme.material3 = true;
    theme.cardColor = 0xFFFFFFFF;
    theme.headlineColor = 0xFF000000;
    theme.windowBackground = 0xFFEEEEEE;
    theme.railBackground = 0xFFBDBDBD;
    theme.railSelected = 0xFF673AB7;
    theme.railUnselected = 0xFF9E9E9E;
    theme.appBarBackground = 0xFFE1BEE7;
    theme.floatingActionButtonBackground = 0xFF673AB7;
    theme.scaffoldBody = CustomScaffoldBodyTheme { 0x4DFFFFFF, 0xFF000000 };
    theme.card = CustomCardTheme { 0xFFFFFFFF };
    return theme;
}

// Sets no icon, icon button or card colours, so readers of those optionals must cope with their
// absence.
ThemeData darkTheme()
{
    ThemeData theme;
    theme.name = QStringLiteral("dark");
    theme.seed = 0xFF9C27B0;
    theme.dark = true;
    theme.material3 = true;
    theme.headlineColor = 0xFFFFFFFF;
    theme.windowBackground = 0xFF212121;
    theme.railBackground = 0xFF424242;
    theme.railSelected = 0xFF7C4DFF;
    theme.railUnselected = 0xFF9E9E9E;
    theme.appBarBackground = 0xFF4A148C;
    theme.floatingActionButtonBackground = 0xFF7C4DFF;
    theme.scaffoldBody = CustomScaffoldBodyTheme { 0x8A000000, 0xFFFFFFFF };
    return theme;
}

const std::map<QString, ThemeData>& themeMap()
{
    // Each key must equal the name inside its theme: findTheme searches by key, while
    // AppState::themeName returns the inner name. The four swatch colours share one type, so a
    // swapped pair would still compile.
    static const std::map<QString, ThemeData> themes = {
        { QStringLiteral("blue"),
          swatchTheme(QStringLiteral("blue"), { 0xFF2196F3, 0xFFBBDEFB, 0xFF1565C0, 0xFF3477C3 }) },
        { QStringLiteral("green"),
          swatchTheme(QStringLiteral("green"), { 0xFF4CAF50, 0xFFC8E6C9, 0xFF2E7D32, 0xFF426251 }) },
        { QStringLiteral("red"),
          swatchTheme(QStringLiteral("red"), { 0xFFF44336, 0xFFFFCDD2, 0xFFC62828, 0xFFC33434 }) },
        { QStringLiteral("purple"), purpleTheme() },
        { QStringLiteral("dark"), darkTheme() },
    };
    return themes;
}

} // namespace

const QStringList& themeNames()
{
    // The map sorts its keys (blue, dark, green, purple, red), so the order for display is kept
    // here; a new theme needs an entry in both.
    static const QStringList names = { QStringLiteral("blue"), QStringLiteral("green"), QStringLiteral("red"),
                                       QStringLiteral("purple"), QStringLiteral("dark") };
    return names;
}

const ThemeData* findTheme(const QString& name)
{
    const auto& themes = themeMap();
    const auto it = themes.find(name);
    return it == themes.end() ? nullptr : &it->second;
}
