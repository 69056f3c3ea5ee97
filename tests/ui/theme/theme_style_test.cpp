#include "ui/frames/frame_header.h"
#include "ui/shell_test_support.h"
#include "ui/theme/theme_style.h"

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

::testing::AssertionResult sameColor(const QColor& actual, const QColor& expected, int tolerance = 2)
{
    if (std::abs(actual.red() - expected.red()) <= tolerance
        && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
        << "colour " << actual.name().toStdString() << " is not " << expected.name().toStdString();
}

QColor pixel(QWidget* widget, QPoint at)
{
    return widget->grab().toImage().pixelColor(at);
}

const ThemeData& theme(const char* name)
{
    return *findTheme(QString::fromLatin1(name));
}

class ThemeStyleTest : public ShellTest
{
protected:
    void applyAndSettle(const ThemeData& data)
    {
        applyTheme(data);
        QCoreApplication::processEvents();
    }
};

TEST_F(ThemeStyleTest, ApplyingAThemeSetsTheApplicationPaletteAndTellsListeners)
{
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
    header->resize(600, 80);
    applyAndSettle(theme(GetParam().theme));

    const QColor headerBackground = themeColors(theme(GetParam().theme)).appBar;
    EXPECT_TRUE(sameColor(pixel(header, QPoint(header->width() / 2, 4)), headerBackground));
    for (QToolButton* button : { previous, add }) {
        // Inside the circle, clear of the glyph.
        const QColor behindIcon = pixel(header, button->mapTo(header, QPoint(button->width() / 2, 3)));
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
    const auto channel
        = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

TEST_F(ThemeStyleTest, HeaderIconsStandOutFromTheBarWithoutAFill)
{
    for (const char* name : { "blue", "green", "red", "purple", "dark" }) {
        const ThemeColors colors = themeColors(theme(name));
        const QColor background = colors.headerButtonFill.isValid() ? colors.headerButtonFill : colors.appBar;
        for (const QColor& icon : { colors.headerButtonIcon, colors.headerButtonFilledIcon }) {
            const double lighter = std::max(luminance(icon), luminance(background));
            const double darker = std::min(luminance(icon), luminance(background));
            EXPECT_GE((lighter + 0.05) / (darker + 0.05), 3.0) << name << " " << icon.name().toStdString();
        }
    }
    EXPECT_EQ(themeColors(theme("blue")).headerButtonFilledIcon, QColor(Qt::white));
    EXPECT_EQ(themeColors(theme("purple")).headerButtonFilledIcon, QColor(0x67, 0x3A, 0xB7));
}

TEST_F(ThemeStyleTest, CardsUseTheThemeCardColourOrTheToolkitDefault)
{
    auto* card = new QFrame;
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
    EXPECT_TRUE(sameColor(darkCard, schemeFromSeed(toColor(0xFF9C27B0), true).surfaceContainerLow));
}

struct StripeCase
{
    int stripe;
    const char* theme;
    std::optional<QRgb> header; // absent: the theme's app-bar colour
};

class CardStripes : public ThemeStyleTest, public ::testing::WithParamInterface<StripeCase>
{
};

TEST_P(CardStripes, StripeSelectsTheHeaderShadeAndKeepsItsTextDark)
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
    layout->setContentsMargins(0, 0, 0, 0);
    header->setFixedHeight(60);
    layout->addWidget(header);
    layout->addStretch(1);
    auto window = showInWindow(card, new QWidget);
    applyAndSettle(theme(GetParam().theme));

    const QColor expected = GetParam().header ? QColor::fromRgb(*GetParam().header)
                                              : themeColors(theme(GetParam().theme)).appBar;
    EXPECT_TRUE(sameColor(pixel(header, QPoint(150, 50)), expected));
    if (GetParam().header) {
        EXPECT_LT(title->palette().color(QPalette::WindowText).lightness(), 60);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stripes, CardStripes,
    ::testing::Values(StripeCase { 1, "blue", 0xFFEEEEEE }, StripeCase { 2, "blue", 0xFFF5F5F5 },
                      StripeCase { 0, "blue", std::nullopt }, StripeCase { 1, "dark", 0xFFEEEEEE },
                      StripeCase { 2, "dark", 0xFFF5F5F5 }, StripeCase { 0, "dark", std::nullopt }));

TEST_F(ThemeStyleTest, PageBodyLaysTheScaffoldColourOverTheWindow)
{
    auto* body = new QFrame;
    body->setProperty("orlythRole", QStringLiteral("pageBody"));
    body->setFixedSize(200, 100);
    auto window = showInWindow(body, new QWidget);
    applyAndSettle(theme("dark"));
    // Black at 54 % over grey 900.
    const int expected = qRound(0x21 * (1.0 - 0x8A / 255.0));
    EXPECT_TRUE(sameColor(pixel(window.get(), QPoint(100, 50)), QColor(expected, expected, expected)));
}

} // namespace
