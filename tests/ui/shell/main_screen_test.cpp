/*
 * Exercises the main screen inside a plain root widget: choosing pages by mouse, shortcut and
 * keyboard, the two dialogs, and how the window's size, place and maximised state are saved and
 * restored. Tests write any saved values into the configuration first, then build the screen, then
 * show the root, since restoring belongs to that opening. Changes to the window are saved after a
 * delay which is shared by the whole process, so the fixture shortens it for its tests and sets it
 * to two seconds afterwards.
 */
#include "support/settle.h"
#include "ui/frames/frame_header.h"
#include "ui/settings/app_config_dialog.h"
#include "ui/settings/record_set_dialog.h"
#include "ui/shell/main_screen.h"
#include "ui/shell/navigation_rail.h"
#include "ui/shell_test_support.h"

#include <QLabel>
#include <QPointer>
#include <QSaveFile>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QStringList widthKey = { QStringLiteral("window"), QStringLiteral("width") };
const QStringList heightKey = { QStringLiteral("window"), QStringLiteral("height") };
const QStringList xKey = { QStringLiteral("window"), QStringLiteral("x") };
const QStringList yKey = { QStringLiteral("window"), QStringLiteral("y") };
const QStringList maximizedKey = { QStringLiteral("window"), QStringLiteral("maximized") };
// The headings inside the pages, in rail order. They are not the rail's labels: index 3 reads
// "Organizations" here and "Orgs" on its button.
const QStringList pageTitles
    = { QStringLiteral("Journal"),       QStringLiteral("Search"), QStringLiteral("People"),
        QStringLiteral("Organizations"), QStringLiteral("Tasks"),  QStringLiteral("Projects"),
        QStringLiteral("Agenda") };

// Yields an empty string for a null page or one without a header, so a comparison with a title
// fails instead of crashing.
QString pageTitle(QWidget* page)
{
    auto* header = page ? page->findChild<FrameHeader*>() : nullptr;
    return header ? header->titleLabel()->text() : QString();
}

// Reads a value as text only. A missing key and a value of another type, such as the number 1200,
// both give nullopt.
std::optional<QString> savedText(const QStringList& keys)
{
    const auto value = AppConfig::getValue(keys);
    if (!value || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get<std::string>());
}

class MainScreenTest : public ShellTest
{
protected:
    // The delay is static, so it is set before any screen exists; 20 ms keeps the waits for a save
    // short.
    MainScreenTest() { MainScreen::setWindowSizeSaveDelay(std::chrono::milliseconds(20)); }
    ~MainScreenTest() override { MainScreen::setWindowSizeSaveDelay(std::chrono::milliseconds(2000)); }

    // The root as the application builds it: a plain top-level widget holding the main screen.
    MainScreen* openMainScreen(QSize rootSize = QSize(640, 480))
    {
        // The new root is built before the assignment deletes the previous one. A test that must
        // have the old screen gone first resets the pointer itself.
        _root = std::make_unique<QWidget>();
        _root->resize(rootSize);
        auto* screen = new MainScreen(_root.get());
        auto* layout = new QVBoxLayout(_root.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The root owns the screen, so the returned pointer is valid until the root is replaced or
        // reset.
        layout->addWidget(screen);
        return screen;
    }

    void showRoot()
    {
        _root->show();
        _root->activateWindow();
        // Key events are sent to the focus widget, and there is none until a window of the
        // application is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(_root.get()));
    }

    // Destroyed before the base fixture, so the screen goes while the test configuration still
    // exists.
    std::unique_ptr<QWidget> _root;
};

TEST_F(MainScreenTest, RailShowsSevenLabelledDestinationsAndStartsOnTheJournal)
{
    MainScreen* screen = openMainScreen();
    showRoot();
    NavigationRail* rail = screen->rail();
    ASSERT_EQ(rail->count(), 7);
    const QStringList labels = { "Journal", "Search", "People", "Orgs", "Tasks", "Projects", "Agenda" };
    const QStringList glyphs = { "book", "search", "group", "business", "task", "work", "event" };
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(rail->button(i)->text(), labels[i]);
        EXPECT_EQ(rail->button(i)->toolTip(), labels[i]);
        EXPECT_EQ(rail->button(i)->ligature(), glyphs[i]);
    }
    EXPECT_EQ(screen->selectedIndex(), 0);
    EXPECT_EQ(rail->currentIndex(), 0);
    EXPECT_EQ(pageTitle(screen->currentPage()), QStringLiteral("Journal"));
    EXPECT_TRUE(screen->settingsButton()->isVisible());
    EXPECT_TRUE(screen->recordSetButton()->isVisible());
}

TEST_F(MainScreenTest, ChoosingADestinationReplacesThePageWithAFreshOne)
{
    MainScreen* screen = openMainScreen();
    showRoot();
    // No index follows itself and the first differs from the opening page 0, so each click leaves
    // a page. The last one returns to 0 for the repeated click below.
    for (int index : { 4, 0, 1, 2, 3, 5, 6, 0 }) {
        QPointer<QWidget> previous = screen->currentPage();
        QTest::mouseClick(screen->rail()->button(index), Qt::LeftButton);
        // The pointer clears itself when the page is deleted. It is checked directly after the
        // click, so a page deleted only at some later time would fail here.
        EXPECT_TRUE(previous.isNull()) << "the page that was left still exists, index " << index;
        EXPECT_EQ(screen->selectedIndex(), index);
        EXPECT_EQ(screen->rail()->currentIndex(), index);
        EXPECT_EQ(pageTitle(screen->currentPage()), pageTitles[index]);
        EXPECT_TRUE(screen->currentPage()->isVisible());
        // A single header in the whole tree shows that the old page is neither hidden nor stacked
        // behind the new one.
        EXPECT_EQ(screen->findChildren<FrameHeader*>().size(), 1);
    }
    // Choosing the shown destination again keeps its page.
    QPointer<QWidget> shown = screen->currentPage();
    // The index stays 0, so the same page object has to remain and whatever it holds is kept.
    QTest::mouseClick(screen->rail()->button(0), Qt::LeftButton);
    EXPECT_EQ(screen->currentPage(), shown.data());
}

TEST_F(MainScreenTest, ControlDigitsChooseTheDestinations)
{
    MainScreen* screen = openMainScreen();
    showRoot();
    for (int index : { 2, 5, 1, 3, 6, 4, 0 }) {
        // The digit is one more than the index: index 2 is Ctrl+3, and the seven destinations span
        // Ctrl+1 to Ctrl+7.
        QTest::keyClick(_root.get(), static_cast<Qt::Key>(Qt::Key_1 + index), Qt::ControlModifier);
        EXPECT_EQ(screen->selectedIndex(), index);
        EXPECT_EQ(screen->rail()->currentIndex(), index);
        EXPECT_EQ(pageTitle(screen->currentPage()), pageTitles[index]);
    }
}

TEST_F(MainScreenTest, KeyboardMovesThroughTheRailAndChooses)
{
    MainScreen* screen = openMainScreen();
    showRoot();
    NavigationRail* rail = screen->rail();
    EXPECT_EQ(QApplication::focusWidget(), rail->button(0));
    // The focus widget is asked for again before each key because the key before it moved the
    // focus: button 0, then 1, then 2.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), rail->button(2));
    EXPECT_EQ(screen->selectedIndex(), 0) << "moving the focus chooses nothing";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(screen->selectedIndex(), 2);
    EXPECT_EQ(pageTitle(screen->currentPage()), QStringLiteral("People"));
    // Works only if the focus stayed on the rail when the page was replaced: Up goes from button 2
    // to 1, and Space chooses it as Return did.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(screen->selectedIndex(), 1);
    // After the destinations, Tab reaches the settings and record-set buttons.
    rail->button(5)->setFocus(Qt::TabFocusReason);
    // From button 5 a single Tab goes to the settings button and passes over button 6: within the
    // rail the arrow keys move, while Tab leaves it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), screen->settingsButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), screen->recordSetButton());
}

TEST_F(MainScreenTest, FirstStartKeepsThePlatformSizeAndLogsNull)
{
    openMainScreen(QSize(900, 700));
    showRoot();
    // With no size saved the root keeps what it was given before the screen was built, and the log
    // writes the two absent values as null.
    EXPECT_EQ(_root->size(), QSize(900, 700));
    EXPECT_TRUE(logText().contains(QStringLiteral("[Main] Window size: null x null")));
}

TEST_F(MainScreenTest, SavedSizeIsRestoredAtOneHundredOneHundred)
{
    // Sizes are stored as texts with a decimal part. They have to be in the configuration before
    // the screen is opened.
    AppConfig::setValue(widthKey, QStringLiteral("1200.0"));
    AppConfig::setValue(heightKey, QStringLiteral("800.0"));
    openMainScreen();
    showRoot();
    EXPECT_EQ(_root->size(), QSize(1200, 800));
    // Only the size was saved. Without x and y the window goes to the fixed place 100, 100.
    EXPECT_EQ(_root->pos(), QPoint(100, 100));
    EXPECT_TRUE(logText().contains(QStringLiteral("[Main] Window size: 1200.0 x 800.0")));
}

// The saved texts of one case, put into the configuration unparsed. In each listed case one of the
// two is unusable and the other is good, so one bad half is enough to drop both.
struct BadSize
{
    const char* width;
    const char* height;
};

class BadSavedSize : public MainScreenTest, public ::testing::WithParamInterface<BadSize>
{
};

TEST_P(BadSavedSize, IsIgnoredWithAWarningAndTheWindowStillOpens)
{
    AppConfig::setValue(widthKey, QString::fromLatin1(GetParam().width));
    AppConfig::setValue(heightKey, QString::fromLatin1(GetParam().height));
    MainScreen* screen = openMainScreen(QSize(900, 700));
    showRoot();
    // The good half is not applied alone: "1200.0" beside an empty height still leaves the window
    // 900 wide.
    EXPECT_EQ(_root->size(), QSize(900, 700));
    EXPECT_TRUE(screen->isVisible());
    EXPECT_TRUE(logText().contains(QStringLiteral("[warning] [Main] Ignoring the saved window size")));
}

// Some values are no numbers at all; "12OO.0" has two letters O in place of zeros. Others do read
// as numbers but cannot be a size: zero, a negative width, 1e12, which is beyond the range of an
// int, and nan.
INSTANTIATE_TEST_SUITE_P(Values, BadSavedSize,
                         ::testing::Values(BadSize { "wide", "800.0" }, BadSize { "1200.0", "" },
                                           BadSize { "12OO.0", "800.0" }, BadSize { "-1200.0", "800.0" },
                                           BadSize { "0", "800.0" }, BadSize { "1200.0", "1e12" },
                                           BadSize { "1200.0", "nan" }));

TEST_F(MainScreenTest, SavedNumberWrittenByHandIsIgnored)
{
    // The configuration file edited by hand: numbers instead of texts.
    nlohmann::ordered_json config = nlohmann::ordered_json::parse(configText().toStdString());
    // Each inner pair becomes a key with its value, so this replaces the whole window object by
    // one holding two JSON numbers.
    config["window"] = { { "width", 1200 }, { "height", 800 } };
    QSaveFile file(AppConfig::configFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(config.dump(2)));
    // The file takes its new content only at the commit, so the load has to come after it.
    ASSERT_TRUE(file.commit());
    // Set again: a load may consume the override (QCoro moves a co_returned lvalue).
    AppConfig::setDocumentsDirectoryOverride(_config.documentsPath());
    QCoro::waitFor(AppConfig::load(QStringLiteral("test")));
    // Makes sure the load read the test's own directory; otherwise the checks below would concern
    // some other configuration.
    ASSERT_EQ(AppConfig::configPath(), _config.documentsPath() + QStringLiteral("/test"));
    ASSERT_TRUE(AppConfig::getValue(widthKey)->is_number());

    openMainScreen(QSize(900, 700));
    showRoot();
    EXPECT_EQ(_root->size(), QSize(900, 700));
    // The log shows the numbers as they stand in the file, without the ".0" that the saved texts
    // carry, although they are not used.
    EXPECT_TRUE(logText().contains(QStringLiteral("Window size: 1200 x 800")));
    EXPECT_TRUE(logText().contains(QStringLiteral("Ignoring the saved window size")));
}

TEST_F(MainScreenTest, ResizesAreSavedOnceAfterTheLastOne)
{
    openMainScreen();
    showRoot();
    // Nothing is written for the size the window opened with.
    ASSERT_TRUE(settle(MainScreen::windowSizeSaveDelay()));
    EXPECT_FALSE(AppConfig::getValue(widthKey).has_value());

    // Three sizes in a row without waiting in between, so the delay of the first two has no chance
    // to run out on its own.
    _root->resize(900, 650);
    _root->resize(1000, 700);
    _root->resize(1280, 720);
    // Waits for the last height; 650 or 700 being saved on the way would show in the log count
    // below.
    ASSERT_TRUE(QTest::qWaitFor([] { return savedText(heightKey) == QStringLiteral("720.0"); }));
    EXPECT_EQ(savedText(widthKey), QStringLiteral("1280.0"));
    EXPECT_TRUE(ShellTest::configText().contains(QStringLiteral("\"width\": \"1280.0\"")));
    // One line for three resizes. Its wording is fixed and says 2 seconds although the delay in
    // this fixture is 20 ms.
    EXPECT_EQ(logText().count(QStringLiteral("Window size after 2 seconds: ")), 1);
    EXPECT_TRUE(logText().contains(QStringLiteral("Window size after 2 seconds: 1280.0 x 720.0")));
}

TEST_F(MainScreenTest, PendingSizeIsSavedWhenTheWindowCloses)
{
    // A minute is longer than the test runs, so the saved size can only come from closing the
    // window.
    MainScreen::setWindowSizeSaveDelay(std::chrono::milliseconds(60000));
    openMainScreen();
    showRoot();
    _root->resize(1111, 777);
    _root->close();
    // Read without waiting: the pending size has to be in the configuration by the time close()
    // returns.
    EXPECT_EQ(savedText(widthKey), QStringLiteral("1111.0"));
    EXPECT_EQ(savedText(heightKey), QStringLiteral("777.0"));
}

// A saved place as text and the position the window should open at, which is the saved one or the
// fallback 100, 100.
struct SavedPosition
{
    const char* x;
    const char* y;
    QPoint expected;
};

class SavedPlace : public MainScreenTest, public ::testing::WithParamInterface<SavedPosition>
{
};

// A place no screen shows any more (a monitor unplugged since) or that cannot be read falls back.
TEST_P(SavedPlace, IsRestoredWhileAScreenShowsIt)
{
    // A valid size goes with every place, so a rejected place must not cost the window its size.
    AppConfig::setValues({ { widthKey, QStringLiteral("700.0") },
                           { heightKey, QStringLiteral("560.0") },
                           { xKey, QString::fromLatin1(GetParam().x) },
                           { yKey, QString::fromLatin1(GetParam().y) } });
    openMainScreen();
    showRoot();
    EXPECT_EQ(_root->size(), QSize(700, 560));
    EXPECT_EQ(_root->pos(), GetParam().expected);
}

// At x -50 a window 700 wide still shows 650 columns, so that place is kept. At y -3000 a window
// 560 high ends far above the screen. One bad coordinate discards both: the good 230 is not
// combined with a fallback y.
INSTANTIATE_TEST_SUITE_P(Values, SavedPlace,
                         ::testing::Values(SavedPosition { "230.0", "140.0", QPoint(230, 140) },
                                           SavedPosition { "-50.0", "10.0", QPoint(-50, 10) },
                                           SavedPosition { "9000.0", "140.0", QPoint(100, 100) },
                                           SavedPosition { "230.0", "-3000.0", QPoint(100, 100) },
                                           SavedPosition { "left", "140.0", QPoint(100, 100) }));

TEST_F(MainScreenTest, MovesAreSavedWithTheSize)
{
    openMainScreen();
    showRoot();
    _root->move(210, 120);
    // Once x has arrived the others are read without a wait, so a move has to save the place, the
    // size and the maximised state together.
    ASSERT_TRUE(QTest::qWaitFor([] { return savedText(xKey) == QStringLiteral("210.0"); }));
    EXPECT_EQ(savedText(yKey), QStringLiteral("120.0"));
    EXPECT_EQ(savedText(widthKey), QStringLiteral("640.0"));
    EXPECT_EQ(savedText(maximizedKey), QStringLiteral("false"));
}

TEST_F(MainScreenTest, MaximisedStateIsSavedWithoutLosingTheSizeToComeBackTo)
{
    AppConfig::setValues({ { widthKey, QStringLiteral("700.0") }, { heightKey, QStringLiteral("500.0") } });
    openMainScreen();
    showRoot();
    _root->showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([] { return savedText(maximizedKey) == QStringLiteral("true"); }));
    // The saved size stays the one to return to, 700 by 500, and does not become that of the
    // maximised window.
    EXPECT_EQ(savedText(widthKey), QStringLiteral("700.0"));
    EXPECT_EQ(savedText(heightKey), QStringLiteral("500.0"));

    // The first window is gone before the second is built, so the maximised state can come from
    // the configuration alone.
    _root.reset();
    openMainScreen();
    showRoot();
    EXPECT_TRUE(_root->isMaximized());
}

TEST_F(MainScreenTest, GearAndFolderOpenModalDialogsThatEscapeCloses)
{
    MainScreen* screen = openMainScreen(QSize(1200, 800));
    showRoot();

    QTest::mouseClick(screen->settingsButton(), Qt::LeftButton);
    // The dialog is looked up among the screen's children. The pointer becomes null when the
    // dialog is deleted, which is how its closing is seen below.
    QPointer<AppConfigDialog> settings = screen->findChild<AppConfigDialog*>();
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_TRUE(settings->isModal());
    EXPECT_EQ(settings->size(), QSize(800, 600));
    // Escape is sent only once the dialog is the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(settings));
    QTest::keyClick(settings, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return settings.isNull(); }));

    QTest::mouseClick(screen->recordSetButton(), Qt::LeftButton);
    QPointer<RecordSetDialog> recordSets = screen->findChild<RecordSetDialog*>();
    ASSERT_TRUE(recordSets);
    EXPECT_TRUE(recordSets->isModal());
    EXPECT_EQ(recordSets->size(), QSize(350, 200));
    ASSERT_TRUE(QTest::qWaitForWindowActive(recordSets));
    QTest::keyClick(recordSets, Qt::Key_Escape);
    // Closing must delete the dialog and not merely hide it, or every opening would leave another
    // one under the screen.
    EXPECT_TRUE(QTest::qWaitFor([&] { return recordSets.isNull(); }));
}

} // namespace
