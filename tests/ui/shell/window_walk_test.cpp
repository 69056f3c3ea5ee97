#include "core/app/app_logger.h"
#include "core/app/app_state.h"
#include "core/records/meeting_record.h"
#include "core/records/note_record.h"
#include "core/records/org_record.h"
#include "core/records/project_record.h"
#include "core/records/task_record.h"
#include "core/util/wait.h"
#include "ui/record_set_fixture.h"
#include "ui/settings/app_config_dialog.h"
#include "ui/settings/record_set_dialog.h"
#include "ui/shell/error_banner.h"
#include "ui/shell/main_screen.h"
#include "ui/shell/orlyth_window.h"
#include "ui/shell/navigation_rail.h"
#include "ui/views/record_view.h"

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

const QDate kDay(2026, 12, 15);

QStringList& warnings()
{
    static QStringList list;
    return list;
}

void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // The offscreen platform's own notes on what it cannot do are not the application's.
    if (type != QtDebugMsg && type != QtInfoMsg && !message.startsWith(QLatin1String("This plugin does not support")))
        warnings().append(message);
}

// Every page of the window, in a light and a dark theme, at the smallest size the window supports:
// Qt says nothing on the terminal, and nothing makes the window wider or taller than 800 x 600.
class WindowWalkTest : public RecordSetTest
{
protected:
    void SetUp() override
    {
        RecordSetTest::SetUp();
        setClockTo(kDay);
        seed<Note>(kDay, QStringLiteral("Weekly planning"));
        seed<Task>(kDay, QStringLiteral("Send the budget draft"));
        seed<Meeting>(kDay, QStringLiteral("Design review"));
        seed<Project>(kDay, QStringLiteral("Customer portal"));
        seed<Organization>(kDay, QStringLiteral("Northwind"));
        seedPerson(QStringLiteral("Ada"), QStringLiteral("Holt"));
        warnings().clear();
        _previousHandler = qInstallMessageHandler(collectWarnings);
    }

    void TearDown() override
    {
        qInstallMessageHandler(_previousHandler);
        _root.reset();
        RecordSetTest::TearDown();
    }

    void expectFits(const char* where)
    {
        QTest::qWait(150);
        EXPECT_EQ(_root->size(), QSize(800, 600)) << where;
        const QSize least = _root->minimumSizeHint();
        EXPECT_LE(least.width(), 800) << where;
        EXPECT_LE(least.height(), 600) << where;
    }

    // Opens a modal dialog by its button, checks it fits on the screen, and closes it with Escape.
    void visitDialog(QToolButton* button, const char* where)
    {
        button->click();
        QDialog* dialog = nullptr;
        ASSERT_TRUE(waitUntil([&dialog] {
            dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            return dialog && dialog->isVisible();
        })) << where;
        const QRect screen = dialog->screen()->availableGeometry();
        EXPECT_LE(dialog->frameGeometry().width(), screen.width()) << where;
        EXPECT_LE(dialog->frameGeometry().height(), screen.height()) << where;
        QTest::keyClick(dialog, Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; })) << where;
    }

    std::unique_ptr<Orlyth> _root;
    QtMessageHandler _previousHandler = nullptr;
};

TEST_F(WindowWalkTest, EveryPageAndDialogAtEightHundredBySixHundredWithoutWarnings)
{
    _root.reset(waitForTask(Orlyth::create()));
    _root->resize(800, 600);
    _root->show();
    _root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(_root.get()));
    MainScreen* screen = _root->mainScreen();
    ASSERT_NE(screen, nullptr);

    for (const char* theme : { "blue", "dark" }) {
        AppState::instance().setThemeData(QString::fromLatin1(theme));
        for (int page = 0; page < screen->rail()->count(); ++page) {
            screen->rail()->button(page)->click();
            ASSERT_EQ(screen->selectedIndex(), page);
            expectFits(theme);
            // Opening and closing a card builds its body: tabs, editor, tables.
            for (RecordView* card : screen->currentPage()->findChildren<RecordView*>()) {
                if (!card->isVisible())
                    continue;
                card->toggleExpand();
                expectFits(theme);
                card->toggleExpand();
                break;
            }
        }
        visitDialog(screen->settingsButton(), theme);
        visitDialog(screen->recordSetButton(), theme);
    }

    // An error shows under the page and leaves the rail's buttons in sight.
    getLogger(QStringLiteral("Store")).error(QStringLiteral("The disk is full"));
    ASSERT_TRUE(_root->errorBanner()->isVisible());
    expectFits("banner");
    const QRect banner = _root->errorBanner()->geometry();
    const QRect settings(screen->settingsButton()->mapTo(_root.get(), QPoint(0, 0)),
                         screen->settingsButton()->size());
    EXPECT_FALSE(banner.intersects(settings));
    EXPECT_TRUE(screen->settingsButton()->isVisible());

    EXPECT_TRUE(warnings().isEmpty()) << warnings().join(QLatin1Char('\n')).toStdString();
}

} // namespace
