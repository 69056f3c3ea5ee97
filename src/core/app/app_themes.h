#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Colours are ARGB values, as 0xAARRGGBB.
using Argb = quint32;

struct CustomScaffoldBodyTheme
{
    Argb backgroundColor;
    Argb foregroundColor;
};

struct CustomIconButtonTheme
{
    Argb backgroundColor;
};

struct CustomCardTheme
{
    Argb cardColor;
};

// One colour theme: the toolkit settings that differ from the defaults, and the program's own
// extensions, each of which a theme may lack.
struct ThemeData
{
    QString name;
    Argb seed = 0;
    bool dark = false;
    bool material3 = false;

    std::optional<Argb> appBarBackground;
    std::optional<Argb> iconColor;
    std::optional<Argb> floatingActionButtonBackground;
    std::optional<Argb> windowBackground;
    std::optional<Argb> cardColor;
    std::optional<Argb> headlineColor;
    int headlineSize = 32;
    int headlineWeight = 400;

    std::optional<Argb> railBackground;
    std::optional<Argb> railSelected;
    std::optional<Argb> railUnselected;

    std::optional<CustomScaffoldBodyTheme> scaffoldBody;
    std::optional<CustomIconButtonTheme> iconButton;
    std::optional<CustomCardTheme> card;
};

// The theme names in the order the user is offered them.
const QStringList& themeNames();
// The theme of that name, or null when there is none.
const ThemeData* findTheme(const QString& name);
