#pragma once

#include "core/app/app_state.h"
#include "core/app/app_themes.h"
#include "ui/record_set_fixture.h"
#include "ui/theme/theme_style.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QWidget>

// A record-set test that writes pictures into the directory named by ORLYTH_SCREENSHOT_DIR and
// is skipped without it. It starts in the record set's theme and leaves "blue" applied.
class ScreenshotTest : public RecordSetTest
{
protected:
    void SetUp() override
    {
        _directory = qEnvironmentVariable("ORLYTH_SCREENSHOT_DIR");
        if (_directory.isEmpty())
            GTEST_SKIP() << "ORLYTH_SCREENSHOT_DIR is not set";
        RecordSetTest::SetUp();
        QDir().mkpath(_directory);
        applyTheme(AppState::instance().themeData());
    }

    void TearDown() override
    {
        if (_directory.isEmpty())
            return;
        applyTheme(*findTheme(QStringLiteral("blue")));
        RecordSetTest::TearDown();
    }

    // Shows the widget if it is not yet, lets it settle, and writes it as `name`.png.
    void save(QWidget& widget, const QString& name)
    {
        if (!widget.isVisible()) {
            widget.show();
            QApplication::setActiveWindow(&widget);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
        }
        QTest::qWait(150);
        EXPECT_TRUE(widget.grab().save(_directory + QLatin1Char('/') + name + QStringLiteral(".png")));
    }

private:
    QString _directory;
};
