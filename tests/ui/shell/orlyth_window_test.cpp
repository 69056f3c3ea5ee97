/*
 * Builds the whole application window on a temporary configuration and checks what holds it
 * together: the error banner fed by the log, the window icon, the quit shortcut and the order of
 * start-up. Creating the window is a task that each test waits for, and the test then owns the
 * result. An error logged anywhere travels through the logger to the window, which keeps the full
 * log line and gives the banner a short, printable form of the message.
 */
#include "core/app/app_logger.h"
#include "core/app/app_state.h"
#include "core/records/note_record.h"
#include "core/store/store.h"
#include "core/store/text_file_system.h"
#include "core/util/wait.h"
#include "support/temp_config.h"
#include "ui/frames/journal_frame.h"
#include "ui/shell/error_banner.h"
#include "ui/shell/main_screen.h"
#include "ui/shell/orlyth_window.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

class OrlythWindowTest : public ::testing::Test
{
protected:
    // The application state is one object for the whole process. Resetting it here drops the store
    // before the temporary configuration is destroyed and lets the next test start without one.
    void TearDown() override { AppState::instance().reset(); }
    TempConfig _config;
};

TEST_F(OrlythWindowTest, ErrorLinesShowTheBannerUntilClosed)
{
    // Logged before the window exists, so it must not appear once the window is shown.
    getLogger(QStringLiteral("Main")).error(QStringLiteral("before the root"));
    std::unique_ptr<Orlyth> root(waitForTask(Orlyth::create()));
    root->show();
    ASSERT_NE(root->mainScreen(), nullptr);
    EXPECT_FALSE(root->errorBanner()->isVisible());

    getLogger(QStringLiteral("Store")).warning(QStringLiteral("only a warning"));
    EXPECT_FALSE(root->errorBanner()->isVisible());

    getLogger(QStringLiteral("Store")).error(QStringLiteral("first failure"));
    ASSERT_TRUE(root->errorBanner()->isVisible());
    EXPECT_EQ(root->errorBanner()->text(), QStringLiteral("first failure"))
        << "the message, not the log line";
    // The window keeps the complete log line with level and logger name, while the banner has the
    // bare message.
    EXPECT_TRUE(root->errorText()->endsWith(QStringLiteral("] [error] [Store] first failure")));
    EXPECT_EQ(root->errorBanner()->geometry().bottom(), root->rect().bottom());

    QTest::mouseClick(root->errorBanner()->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(root->errorBanner()->isVisible());
    // Closing the banner also empties the kept error text. A later error fills both again.
    EXPECT_FALSE(root->errorText().has_value());

    getLogger(QStringLiteral("Main")).error(QStringLiteral("second failure"));
    EXPECT_TRUE(root->errorBanner()->isVisible());
    EXPECT_TRUE(root->errorText()->endsWith(QStringLiteral("second failure")));
}

TEST_F(OrlythWindowTest, TheWindowTakesTheApplicationsIconOnceItsFirstPageIsShown)
{
    // Clears the icon of the shared application object, so an icon left by an earlier test cannot
    // satisfy the checks below.
    QApplication::setWindowIcon(QIcon());
    std::unique_ptr<Orlyth> root(waitForTask(Orlyth::create()));
    auto* journal = root->mainScreen()->findChild<JournalFrame*>();
    ASSERT_NE(journal, nullptr);
    QSignalSpy shown(journal, &JournalFrame::dayShown);
    root->show();
    // The signal may have come during show(). Waiting alone would then miss it, as a spy waits
    // only for a further emission.
    ASSERT_TRUE(shown.count() > 0 || shown.wait(10000));
    EXPECT_FALSE(root->windowIcon().isNull());
    EXPECT_EQ(root->windowIcon().availableSizes(), QList<QSize> { QSize(256, 256) });
}

// What the banner shows: plain, printable text of at most a few lines.
void expectShowable(const QString& shown)
{
    for (const QChar c : shown)
        EXPECT_TRUE(c == QLatin1Char('\n') || c.isPrint()) << "character " << int(c.unicode());
    // Line breaks separate lines, so n lines hold n - 1 of them.
    EXPECT_LE(shown.count(QLatin1Char('\n')), ErrorBanner::kMaxLines - 1);
    // The one extra character is the ellipsis that marks a shortened text.
    EXPECT_LE(shown.size(), ErrorBanner::kMaxCharacters + 1);
    EXPECT_FALSE(shown.contains(QStringLiteral("[error]")));
}

TEST_F(OrlythWindowTest, TheBannerShowsMessagesPrintableAndShort)
{
    std::unique_ptr<Orlyth> root(waitForTask(Orlyth::create()));
    root->show();
    // Combines markup, control characters with a terminal sequence, ten lines and a run of 1000
    // letters, so cleaning and shortening are both needed.
    const QString message = QStringLiteral("Cannot load <b>x</b>: \x01\x02\x1b[2J")
        + QStringLiteral("line\n").repeated(10) + QString(1000, QLatin1Char('y'));
    getLogger(QStringLiteral("Store")).error(message);

    const QString shown = root->errorBanner()->text();
    expectShowable(shown);
    // The three adjacent control characters become a single replacement character, while the
    // printable rest of the sequence, "[2J", stays as text.
    EXPECT_TRUE(
        shown.startsWith(QStringLiteral("Cannot load <b>x</b>: ") + QChar(0xFFFD) + QStringLiteral("[2J")));
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    const auto* label = root->errorBanner()->findChild<QLabel*>(QStringLiteral("errorBannerText"));
    ASSERT_NE(label, nullptr);
    // As plain text the label shows the "<b>" literally and does not interpret it.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->toolTip().count(QStringLiteral("line")), 10) << "the whole message is in the tooltip";
}

TEST_F(OrlythWindowTest, ADamagedEntryFileIsReportedByItsMessage)
{
    waitForTask(AppState::instance().updateStore());
    const auto store = AppState::instance().store();
    auto note = std::make_shared<Note>();
    note->suppressUpdates = true;
    note->setTitle(QStringLiteral("Damaged"));
    const QDate today = QDate::currentDate();
    note->setJournalDay(today.year(), today.month(), today.day());
    waitForTask(store->storeRecord(note));
    // Overwrites the stored record with text that is not valid JSON: the title's value is unquoted
    // control characters.
    TextFileSystem(store->entryFilePath(*note))
        .addOrUpdateEntry(QStringLiteral("record"),
                          QString::fromUtf8("{\"_title\": \x01\x02\x1b[2J\x7f\xff}"));
    // Drops the store that wrote the note, so the window opens a new one and has to read the
    // damaged file.
    AppState::instance().reset();

    std::unique_ptr<Orlyth> root(waitForTask(Orlyth::create()));
    root->show();
    // The file is read after the window is up, so the banner has to be waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return root->errorBanner()->isVisible(); }));

    const QString shown = root->errorBanner()->text();
    expectShowable(shown);
    // The record's id in the message tells the user which entry is damaged.
    EXPECT_TRUE(shown.contains(note->id())) << shown.toStdString();
    EXPECT_TRUE(root->errorText()->contains(QStringLiteral("] [error] [")));
}

TEST_F(OrlythWindowTest, ALogFileThatCannotBeWrittenIsShownOnceTheWindowExists)
{
    const QString logPath = *logFilePath();
    QFile::remove(logPath);
    // A directory in place of the log file makes every attempt to open it for writing fail.
    ASSERT_TRUE(QDir().mkpath(logPath));
    setLogFilePath(logPath);
    // This line is logged while no window exists; the failure it meets still has to reach the
    // banner later.
    getLogger(QStringLiteral("Store")).info(QStringLiteral("while loading"));

    std::unique_ptr<Orlyth> root(waitForTask(Orlyth::create()));
    root->show();
    ASSERT_TRUE(root->errorBanner()->isVisible());
    const QString shown = root->errorBanner()->text();
    // Only the beginning and the end are compared, since the reason between them comes from the
    // system.
    EXPECT_TRUE(
        shown.startsWith(QStringLiteral("Cannot open the log file ") + logPath + QStringLiteral(": ")))
        << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("; log lines go to the console only")));
}

TEST_F(OrlythWindowTest, ControlQClosesTheWindow)
{
    std::unique_ptr<Orlyth> root(waitForTask(Orlyth::create()));
    root->show();
    root->activateWindow();
    // A shortcut is delivered only in an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    QTest::keyClick(root.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(root->isVisible());
}

TEST_F(OrlythWindowTest, StoreIsOpenBeforeTheMainScreenExists)
{
    std::unique_ptr<Orlyth> root(waitForTask(Orlyth::create()));
    // Checked without showing the window: the store must be open, with its file on disk, when the
    // creating task ends, since the main screen's first page reads from it.
    EXPECT_TRUE(AppState::instance().hasStore());
    EXPECT_TRUE(QFileInfo::exists(AppState::instance().store()->path() + QStringLiteral("/store.json")));
    EXPECT_EQ(root->mainScreen()->selectedIndex(), 0);
}

} // namespace
