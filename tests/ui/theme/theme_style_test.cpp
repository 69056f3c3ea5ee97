/*
 * Checks that an applied theme reaches the application palette, the painted widgets and the style
 * sheet, and that its colours stay legible. The painting tests build a widget, show it in a
 * window, apply a theme by name and compare single pixels of a grab with the colours computed for
 * that theme. The contrast tests need no widget and work on the colour values and the style sheet
 * text. The applied theme is shared by the application, and the base fixture starts each themed
 * test from "blue".
 */
#include "ui/frames/frame_header.h"
#include "ui/shell_test_support.h"
#include "ui/theme/theme_style.h"

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

::testing::AssertionResult sameColor(const QColor& actual, const QColor& expected, int tolerance = 2)
{
    // The tolerance holds for each channel by itself and leaves room for rounding in painting;
    // alpha is not compared.
    if (std::abs(actual.red() - expected.red()) <= tolerance
        && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
        << "colour " << actual.name().toStdString() << " is not " << expected.name().toStdString();
}

QColor pixel(QWidget* widget, QPoint at)
{
    // The grab includes child widgets, so callers pick points clear of text and glyphs. The
    // position counts image pixels, which equal widget coordinates at a device pixel ratio of 1.
    return widget->grab().toImage().pixelColor(at);
}

const ThemeData& theme(const char* name)
{
    // The name must be one that findTheme knows, since its result is dereferenced without a check.
    return *findTheme(QString::fromLatin1(name));
}

class ThemeStyleTest : public ShellTest
{
protected:
    void applyAndSettle(const ThemeData& data)
    {
        applyTheme(data);
        // A theme change leaves posted events behind, such as layout requests; they run here so
        // that a grab afterwards sees the settled widgets.
        QCoreApplication::processEvents();
    }
};

TEST_F(ThemeStyleTest, ApplyingAThemeSetsTheApplicationPaletteAndTellsListeners)
{
    // The fixture has already applied "blue" before the spy exists, so the count of 3 at the end
    // covers just the calls made here.
    QSignalSpy applied(&themeStyleNotifier(), &ThemeStyleNotifier::themeApplied);
    applyTheme(theme("dark"));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0x21, 0x21, 0x21));
    EXPECT_GT(QApplication::palette().color(QPalette::WindowText).lightness(), 200);
    EXPECT_EQ(appliedTheme().name, QStringLiteral("dark"));

    applyTheme(theme("purple"));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0xEE, 0xEE, 0xEE));
    EXPECT_LT(QApplication::palette().color(QPalette::WindowText).lightness(), 60);

    applyTheme(theme("blue"));
    EXPECT_GT(QApplication::palette().color(QPalette::Window).lightness(), 240);
    EXPECT_EQ(applied.count(), 3);
}

struct HeaderButtonCase
{
    const char* theme;
    // Empty when the theme has no fill, in which case the bar's own colour is expected behind the
    // icon.
    std::optional<QRgb> fill;
};

class HeaderButtonFill : public ThemeStyleTest, public ::testing::WithParamInterface<HeaderButtonCase>
{
};

TEST_P(HeaderButtonFill, ButtonsSitOnTheThemeFillOnlyWhenTheThemeHasOne)
{
    auto* header = new FrameHeader(QStringLiteral("Journal"));
    QToolButton* previous
        = header->addIconButton(QStringLiteral("arrow_back"), QStringLiteral("Previous Day"));
    QToolButton* add = header->addIconButton(QStringLiteral("add"), QStringLiteral("Add"), true);
    auto window = showInWindow(header, new QWidget);
    // The window has no layout to size the header, so it gets its size by hand. The points sampled
    // below depend on it.
    header->resize(600, 80);
    applyAndSettle(theme(GetParam().theme));

    const QColor headerBackground = themeColors(theme(GetParam().theme)).appBar;
    EXPECT_TRUE(sameColor(pixel(header, QPoint(header->width() / 2, 4)), headerBackground));
    for (QToolButton* button : { previous, add }) {
        // Inside the circle, clear of the glyph.
        const QColor behindIcon = pixel(header, button->mapTo(header, QPoint(button->width() / 2, 3)));
        // For "blue" this is 0xFF3477C3; for "purple" and "dark" it is the bar colour just
        // checked.
        const QColor expected = GetParam().fill ? QColor::fromRgb(*GetParam().fill) : headerBackground;
        EXPECT_TRUE(sameColor(behindIcon, expected));
    }
    EXPECT_EQ(header->titleLabel()->font().pixelSize(), 32);
}

INSTANTIATE_TEST_SUITE_P(Themes, HeaderButtonFill,
                         ::testing::Values(HeaderButtonCase { "blue", 0xFF3477C3 },
                                           HeaderButtonCase { "green", 0xFF426251 },
                                           HeaderButtonCase { "red", 0xFFC33434 },
                                           HeaderButtonCase { "purple", std::nullopt },
                                           HeaderButtonCase { "dark", std::nullopt }));

double luminance(const QColor& c)
{
    // Relative luminance as WCAG defines it: each sRGB channel, from 0 to 1, is made linear before
    // it is weighted. The weights add up to 1, so white gives 1 and black gives 0.
    const auto channel
        = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

TEST_F(ThemeStyleTest, HeaderIconsStandOutFromTheBarWithoutAFill)
{
    for (const char* name : { "blue", "green", "red", "purple", "dark" }) {
        const ThemeColors colors = themeColors(theme(name));
        // An invalid fill colour means that the theme has none, and the icon then lies directly on
        // the bar.
        const QColor background = colors.headerButtonFill.isValid() ? colors.headerButtonFill : colors.appBar;
        for (const QColor& icon : { colors.headerButtonIcon, colors.headerButtonFilledIcon }) {
            const double lighter = std::max(luminance(icon), luminance(background));
            const double darker = std::min(luminance(icon), luminance(background));
            // The lighter colour goes on top, so the ratio is at least 1. White on the blue
            // theme's fill, 0xFF3477C3, has luminances of 1 and about 0.179, which gives 1.05 /
            // 0.229, about 4.6.
            EXPECT_GE((lighter + 0.05) / (darker + 0.05), 3.0) << name << " " << icon.name().toStdString();
        }
    }
    EXPECT_EQ(themeColors(theme("blue")).headerButtonFilledIcon, QColor(Qt::white));
    EXPECT_EQ(themeColors(theme("purple")).headerButtonFilledIcon, QColor(0x67, 0x3A, 0xB7));
}

TEST_F(ThemeStyleTest, CardsUseTheThemeCardColourOrTheToolkitDefault)
{
    auto* card = new QFrame;
    // This property is what makes a plain QFrame a card. It is set before the widget is shown,
    // because Qt does not evaluate style sheet rules again when a property changes later.
    card->setProperty("orlythRole", QStringLiteral("card"));
    card->setFixedSize(300, 120);
    auto window = showInWindow(card, new QWidget);
    for (const char* name : { "blue", "green", "red", "purple" }) {
        applyAndSettle(theme(name));
        EXPECT_TRUE(sameColor(pixel(card, QPoint(150, 60)), QColor(Qt::white))) << name;
    }
    applyAndSettle(theme("dark"));
    const QColor darkCard = pixel(card, QPoint(150, 60));
    EXPECT_LT(darkCard.lightness(), 80);
    // The dark card is compared with the low container surface of a dark scheme built from this
    // seed, not with a fixed colour.
    EXPECT_TRUE(sameColor(darkCard, schemeFromSeed(toColor(0xFF9C27B0), true).surfaceContainerLow));
}

struct StripeCase
{
    // 1 and 2 select the two stripe tones; 0 stands for a header without a stripe, which is
    // expected in the bar colour.
    int stripe;
    const char* theme;
};

class CardStripes : public ThemeStyleTest, public ::testing::WithParamInterface<StripeCase>
{
};

// Rows alternate between two tones of the theme's own surfaces: dark headers in the dark theme and
// in purple, light ones in the other light themes.
TEST_P(CardStripes, StripeSelectsTheHeaderShadeAndKeepsItsTextLegible)
{
    auto* card = new QFrame;
    card->setProperty("orlythRole", QStringLiteral("card"));
    card->setProperty("stripe", GetParam().stripe);
    card->setFixedSize(300, 120);
    auto* header = new QWidget(card);
    header->setProperty("orlythRole", QStringLiteral("cardHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    auto* title = new QLabel(QStringLiteral("Title"), header);
    auto* layout = new QVBoxLayout(card);
    // Without margins the header fills the top 60 rows of the card, so the point read at y = 50
    // lies inside it.
    layout->setContentsMargins(0, 0, 0, 0);
    header->setFixedHeight(60);
    layout->addWidget(header);
    layout->addStretch(1);
    auto window = showInWindow(card, new QWidget);
    const ThemeData& data = theme(GetParam().theme);
    applyAndSettle(data);

    const ThemeColors colors = themeColors(data);
    const QColor expected = GetParam().stripe == 1   ? colors.stripeOne
                            : GetParam().stripe == 2 ? colors.stripeTwo
                                                     : colors.appBar;
    // The title is in no layout and stays at the header's top left, which leaves this point as
    // bare background.
    const QColor shown = pixel(header, QPoint(150, 50));
    EXPECT_TRUE(sameColor(shown, expected));
    const bool darkHeaders = data.dark || data.name == QStringLiteral("purple");
    // Lightness runs from 0 to 255. Stripe 1 must fall below 128 in "purple" but not in "blue" or
    // "green", and stripe 0 in "blue" must be light as well.
    EXPECT_EQ(shown.lightness() < 128, darkHeaders && GetParam().stripe != 0) << "headers follow the theme";
    EXPECT_GE(contrastRatio(title->palette().color(QPalette::WindowText), shown), 4.5);
}

INSTANTIATE_TEST_SUITE_P(Stripes, CardStripes,
                         ::testing::Values(StripeCase { 1, "blue" }, StripeCase { 2, "blue" },
                                           StripeCase { 0, "blue" }, StripeCase { 1, "dark" },
                                           StripeCase { 2, "dark" }, StripeCase { 1, "purple" },
                                           StripeCase { 2, "purple" }, StripeCase { 1, "green" }));

// What the window draws can be read in every theme: text at 4.5:1, icons, large text and focus
// rings at 3:1. The pairings cover what paints itself; the style sheet's own rules are read too,
// so a new rule with text on a background is checked without being listed.
TEST_F(ThemeStyleTest, EveryTextAndBackgroundPairPassesContrastInEveryTheme)
{
    static const QRegularExpression rule(QStringLiteral(R"(([^{}]+)\{([^{}]*)\})"));
    // The character required before "color" keeps "background-color:" from matching, since a
    // hyphen stands there. Both colour patterns take six lowercase hex digits, so a rule written
    // with a colour name or rgba() is not measured.
    static const QRegularExpression foreground(QStringLiteral(R"((?:^|[;\s])color:\s*(#[0-9a-f]{6})\s*;)"));
    static const QRegularExpression background(QStringLiteral(R"(background-color:\s*(#[0-9a-f]{6})\s*;)"));
    for (const QString& name : themeNames()) {
        const ThemeData& data = *findTheme(name);
        // Each pairing carries its own minimum, so text and icons can share this loop.
        for (const ColorPairing& pairing : colorPairings(data))
            EXPECT_GE(contrastRatio(pairing.foreground, pairing.background), pairing.minimum)
                << name.toStdString() << ": " << pairing.use.toStdString() << " "
                << pairing.foreground.name().toStdString() << " on " << pairing.background.name().toStdString();
        int rulesWithBoth = 0;
        for (const auto& match : rule.globalMatch(styleSheetFor(data))) {
            const QString selector = match.captured(1).trimmed();
            const auto text = foreground.match(match.captured(2));
            const auto fill = background.match(match.captured(2));
            // A rule that sets just one of the two colours has no pair to measure. Disabled states
            // are left out, as WCAG sets no contrast minimum for inactive controls.
            if (!text.hasMatch() || !fill.hasMatch() || selector.contains(QLatin1String(":disabled")))
                continue;
            ++rulesWithBoth;
            EXPECT_GE(contrastRatio(QColor(text.captured(1)), QColor(fill.captured(1))), 4.5)
                << name.toStdString() << ": " << selector.toStdString();
        }
        // If the patterns stopped matching the style sheet, the loop would pass with nothing
        // measured; this count makes that fail.
        EXPECT_GT(rulesWithBoth, 3) << "the style sheet was read";
    }
}

TEST(ColorContrast, MovingTheToneReachesTheMinimumAndKeepsTheHue)
{
    struct Case
    {
        QRgb color;
        QRgb background;
        double minimum;
    };
    // By the WCAG formula, 0xFF1565C0 on white already has about 5.7 and must come back unchanged,
    // while pure red on 0xFF2B2930 has about 3.6 and must move to reach 4.5.
    for (const Case& c : { Case { 0xFF7C4DFF, 0xFF424242, 4.5 }, Case { 0xFF9E9E9E, 0xFFBDBDBD, 4.5 },
                           Case { 0xFFFF0000, 0xFF2B2930, 4.5 }, Case { 0xFF1565C0, 0xFFFFFFFF, 3.0 } }) {
        const QColor original = QColor::fromRgb(c.color);
        const QColor moved = withContrast(original, QColor::fromRgb(c.background), c.minimum);
        EXPECT_GE(contrastRatio(moved, QColor::fromRgb(c.background)), c.minimum) << original.name().toStdString();
        if (contrastRatio(original, QColor::fromRgb(c.background)) >= c.minimum) {
            EXPECT_EQ(moved, original) << "a colour that passes stays";
        } else if (original.hsvSaturation() > 40) {
            // A grey such as 0xFF9E9E9E has saturation 0 and no hue to keep, so it does not get
            // here.
            EXPECT_NEAR(moved.hsvHue(), original.hsvHue(), 12) << original.name().toStdString();
        }
    }
}

TEST_F(ThemeStyleTest, PageBodyLaysTheScaffoldColourOverTheWindow)
{
    auto* body = new QFrame;
    body->setProperty("orlythRole", QStringLiteral("pageBody"));
    body->setFixedSize(200, 100);
    auto window = showInWindow(body, new QWidget);
    applyAndSettle(theme("dark"));
    // Black at 54 % over grey 900.
    const int expected = qRound(0x21 * (1.0 - 0x8A / 255.0));
    // 33 * (1 - 138 / 255) is about 15.1, so each channel should be 15. The window is grabbed, not
    // the body, so that the translucent layer is blended with what lies behind it.
    EXPECT_TRUE(sameColor(pixel(window.get(), QPoint(100, 50)), QColor(expected, expected, expected)));
}

} // namespace
