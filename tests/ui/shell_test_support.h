#pragma once

#include "core/app/app_config.h"
#include "core/app/app_logger.h"
#include "core/app/app_state.h"
#include "core/app/app_themes.h"
#include "support/temp_config.h"
#include "ui/theme/theme_style.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <memory>

// A loaded configuration under a temporary documents directory, a clean application state, the
// "blue" theme applied, and a theme listener that applies theme changes as the root window does.
class ShellTest : public ::testing::Test
{
protected:
    ShellTest()
    {
        AppState::instance().reset();
        applyTheme(*findTheme(QStringLiteral("blue")));
        _themeSubscription
            = AppState::instance().addThemeListener([] { applyTheme(AppState::instance().themeData()); });
    }

    ~ShellTest() override
    {
        // Deleting one window may delete others it owns (a tooltip, a dialog): guarded pointers.
        QList<QPointer<QWidget>> windows;
        for (QWidget* widget : QApplication::topLevelWidgets())
            windows.append(widget);
        for (const QPointer<QWidget>& window : windows)
            delete window.data();
        _themeSubscription.reset();
        AppState::instance().reset();
    }

    void openStore() { QCoro::waitFor(AppState::instance().updateStore()); }

    static QString logText()
    {
        QFile file(*logFilePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    static QString configText()
    {
        QFile file(AppConfig::configFilePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // A shown top-level window that holds `content` as its only child, made the active window so
    // that window shortcuts reach it.
    static std::unique_ptr<QWidget> showInWindow(QWidget* content, QWidget* window)
    {
        std::unique_ptr<QWidget> owner(window);
        content->setParent(window);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        return owner;
    }

    TempConfig _config;
    Subscription _themeSubscription;
};
