/*
 * Checks icons drawn from the embedded font and the brief messages laid over a window. The icon
 * tests render a glyph to an image and read back its strongest pixel, and one works on the raw
 * bytes of the font. The snackbar tests show a window first, then call showSnackbar and look the
 * message up among the window's children. The applied theme and the display duration are shared by
 * the whole application, so the fixtures set them again around each test.
 */
#include "ui/shell/error_banner.h"
#include "ui/shell_test_support.h"
#include "ui/theme/icons.h"
#include "ui/widgets/snackbar.h"

#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The colour of the most opaque pixel: the glyph's own colour.
QColor glyphColor(const QImage& image)
{
    // Starts at alpha 0 and replaces only on a higher alpha, so the first of equally opaque pixels
    // wins and a blank image gives transparent.
    QColor best(Qt::transparent);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > best.alpha())
                best = image.pixelColor(x, y);
    return best;
}

using IconsTest = ShellTest;

TEST_F(IconsTest, IconsAreGlyphsOfTheEmbeddedMaterialFont)
{
    // Under a family of its own: a system's copy of the font, as a WOFF2 file, is never taken for it.
    EXPECT_EQ(QFontInfo(icons::font(24)).family(), QStringLiteral("Orlyth Symbols"));
    EXPECT_EQ(icons::font(18).pixelSize(), 18);

    const QImage red = icons::icon(QStringLiteral("book"), QColor(Qt::red)).pixmap(24, 24).toImage();
    // Full opacity proves that something was drawn, as a blank image would give alpha 0 here.
    EXPECT_EQ(glyphColor(red).alpha(), 255);
    EXPECT_EQ(glyphColor(red).rgb(), QColor(Qt::red).rgb());
    // A ligature is drawn as one glyph, not as its letters: "book" and "search" differ.
    const QImage search = icons::icon(QStringLiteral("search"), QColor(Qt::red)).pixmap(24, 24).toImage();
    EXPECT_NE(red, search);
}

TEST_F(IconsTest, OnlyTheNamingTableOfAWholeFontIsRenamed)
{
    QFile file(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray font = file.readAll();
    const QByteArray renamed = icons::withOwnFamilyName(font);
    // Both names have 14 characters, 28 bytes in UTF-16, so one can take the other's place without
    // moving any offset in the font.
    EXPECT_EQ(renamed.size(), font.size());
    // The naming table holds its names in UTF-16, big-endian.
    const auto named = [](const QByteArray& font, const QString& name) {
        QByteArray bigEndian;
        // High byte first: "M", U+004D, becomes 00 4D.
        for (const QChar c : name)
            bigEndian.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
        return font.contains(bigEndian);
    };
    EXPECT_TRUE(named(font, QStringLiteral("Material Icons")));
    EXPECT_FALSE(named(renamed, QStringLiteral("Material Icons")));
    EXPECT_TRUE(named(renamed, QStringLiteral("Orlyth Symbols")));

    // Bytes cut inside the naming table, or without a table directory, are left as they are.
    const QByteArray cut = font.left(600);
    EXPECT_EQ(icons::withOwnFamilyName(cut), cut);
    EXPECT_EQ(icons::withOwnFamilyName("Material Icons"), QByteArray("Material Icons"));
}

TEST_F(IconsTest, IconWithoutColourFollowsTheAppliedTheme)
{
    // One icon object is painted under two themes, so a colour fixed when it was created, or a
    // pixmap kept from the dark theme, would fail a check below.
    const QIcon icon = icons::icon(QStringLiteral("settings"));
    applyTheme(*findTheme(QStringLiteral("dark")));
    EXPECT_EQ(glyphColor(icon.pixmap(24, 24).toImage()).rgb(),
              QApplication::palette().color(QPalette::WindowText).rgb());
    applyTheme(*findTheme(QStringLiteral("blue")));
    EXPECT_EQ(glyphColor(icon.pixmap(24, 24).toImage()).rgb(),
              QApplication::palette().color(QPalette::WindowText).rgb());
}

class SnackbarTest : public ShellTest
{
protected:
    // The duration is static, so the 20 ms that one test sets would otherwise carry over to the
    // tests after it.
    ~SnackbarTest() override { Snackbar::setDisplayDuration(std::chrono::milliseconds(4000)); }
};

TEST_F(SnackbarTest, NewestMessageReplacesTheShownOneAtTheBottomOfTheWindow)
{
    auto* content = new QWidget;
    auto* inner = new QLabel(QStringLiteral("inner"), content);
    auto window = showInWindow(content, new QWidget);
    window->resize(800, 600);

    showSnackbar(inner, QStringLiteral("Index building started!"));
    // No event loop is run here before the count below, so the first message must leave the
    // window's children at once, not at some later deletion.
    showSnackbar(inner, QStringLiteral("Index building finished: 3 records indexed."));
    const auto shown = window->findChildren<Snackbar*>();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first()->text(), QStringLiteral("Index building finished: 3 records indexed."));
    EXPECT_TRUE(shown.first()->isVisible());
    const QRect geometry = shown.first()->geometry();
    EXPECT_GT(geometry.top(), window->height() / 2);
    EXPECT_LT(geometry.bottom(), window->height());
    EXPECT_NEAR(geometry.center().x(), window->width() / 2, 2);

    window->resize(1000, 700);
    // The message is not shown again: the one already on screen has to follow the resize, its
    // centre moving from 400 to 500.
    EXPECT_NEAR(shown.first()->geometry().center().x(), 500, 2);
    EXPECT_GT(shown.first()->geometry().top(), 350);
}

TEST_F(SnackbarTest, TheMessageStaysAboveAShownErrorBanner)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->addWidget(new QLabel(QStringLiteral("page")), 1);
    auto* banner = new ErrorBanner;
    column->addWidget(banner);
    banner->showError(QStringLiteral("Cannot save the record"));
    auto window = showInWindow(content, new QWidget);
    window->resize(800, 600);
    // Layout changes arrive as posted events, which must run before positions are compared; the
    // same holds after the banner is hidden.
    QCoreApplication::processEvents();

    showSnackbar(window.get(), QStringLiteral("Index rebuilt: 3 records"));
    Snackbar* snackbar = window->findChild<Snackbar*>();
    ASSERT_TRUE(snackbar);
    // The banner's own geometry is relative to its parent, so its top is mapped to the window and
    // measured anew at each call.
    const auto bannerTop = [&] { return banner->mapTo(window.get(), QPoint(0, 0)).y(); };
    EXPECT_LT(snackbar->geometry().bottom(), bannerTop());

    banner->hide();
    QCoreApplication::processEvents();
    EXPECT_GT(snackbar->geometry().bottom(), window->height() - 60) << "back at the bottom once it is closed";
}

TEST_F(SnackbarTest, MessageGoesAwayByItself)
{
    Snackbar::setDisplayDuration(std::chrono::milliseconds(20));
    auto window = showInWindow(new QWidget, new QWidget);
    showSnackbar(window.get(), QStringLiteral("brief"));
    // The guarded pointer turns null only when the message is destroyed, so the wait below would
    // not be satisfied by mere hiding.
    QPointer<Snackbar> snackbar = window->findChild<Snackbar*>();
    ASSERT_TRUE(snackbar);
    EXPECT_TRUE(QTest::qWaitFor([&] { return snackbar.isNull(); }));
}

TEST_F(SnackbarTest, AnActionRunsOnceClosesTheMessageAndOnlyThatMessageTakesClicks)
{
    auto window = showInWindow(new QWidget, new QWidget);
    showSnackbar(window.get(), QStringLiteral("plain"));
    Snackbar* plain = window->findChild<Snackbar*>();
    ASSERT_TRUE(plain);
    // Without an action there is nothing to click, so the mouse has to pass through to whatever
    // lies under the message.
    EXPECT_EQ(plain->actionButton(), nullptr);
    EXPECT_TRUE(plain->testAttribute(Qt::WA_TransparentForMouseEvents));

    int runs = 0;
    showSnackbar(window.get(), QStringLiteral("Removed Ann from Members"), QStringLiteral("Undo"), [&runs] { ++runs; });
    QPointer<Snackbar> snackbar = window->findChild<Snackbar*>();
    ASSERT_TRUE(snackbar);
    EXPECT_EQ(snackbar->text(), QStringLiteral("Removed Ann from Members"));
    ASSERT_NE(snackbar->actionButton(), nullptr);
    EXPECT_FALSE(snackbar->testAttribute(Qt::WA_TransparentForMouseEvents));
    QTest::mouseClick(snackbar->actionButton(), Qt::LeftButton);
    // This click goes through the message again, so it must outlive the first click, yet the
    // action may not run twice. Its deletion is awaited below.
    QTest::mouseClick(snackbar->actionButton(), Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return snackbar.isNull(); }));
}

} // namespace
