#include "core/app/app_logger.h"
#include "core/app/app_state.h"
#include "core/store/store.h"
#include "core/util/wait.h"
#include "support/temp_config.h"
#include "ui/shell/error_banner.h"
#include "ui/shell/main_screen.h"
#include "ui/shell/orlyth_window.h"

#include <QFileInfo>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

class OrlythWindowTest : public ::testing::Test
{
protected:
    void TearDown() override { AppState::instance().reset(); }
    TempConfig _config;
};

TEST_F(OrlythWindowTest, ErrorLinesShowTheBannerUntilClosed)
{
    getLogger(QStringLiteral("Main")).error(QStringLiteral("before the root"));
    std::unique_ptr<Orlyth> root(waitForTask(Orlyth::create()));
    root->show();
    ASSERT_NE(root->mainScreen(), nullptr);
    EXPECT_FALSE(root->errorBanner()->isVisible());

    getLogger(QStringLiteral("Store")).warning(QStringLiteral("only a warning"));
    EXPECT_FALSE(root->errorBanner()->isVisible());

    getLogger(QStringLiteral("Store")).error(QStringLiteral("first failure"));
    ASSERT_TRUE(root->errorBanner()->isVisible());
    EXPECT_TRUE(root->errorBanner()->text().endsWith(QStringLiteral("] [error] [Store] first failure")));
    EXPECT_TRUE(root->errorBanner()->text().startsWith(QLatin1Char('[')));
    EXPECT_EQ(root->errorBanner()->geometry().bottom(), root->rect().bottom());

    QTest::mouseClick(root->errorBanner()->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(root->errorBanner()->isVisible());
    EXPECT_FALSE(root->errorText().has_value());

    getLogger(QStringLiteral("Main")).error(QStringLiteral("second failure"));
    EXPECT_TRUE(root->errorBanner()->isVisible());
    EXPECT_TRUE(root->errorText()->endsWith(QStringLiteral("second failure")));
}

TEST_F(OrlythWindowTest, StoreIsOpenBeforeTheMainScreenExists)
{
    std::unique_ptr<Orlyth> root(waitForTask(Orlyth::create()));
    EXPECT_TRUE(AppState::instance().hasStore());
    EXPECT_TRUE(QFileInfo::exists(AppState::instance().store()->path() + QStringLiteral("/store.json")));
    EXPECT_EQ(root->mainScreen()->selectedIndex(), 0);
}

} // namespace
