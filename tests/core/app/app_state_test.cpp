/*
 * Checks where the theme comes from and how listeners are told of changes in AppState, a single
 * instance shared by the tests. A theme travels from the configuration file through
 * AppConfig::load into the state, which picks it up on reset(), so the configuration and the
 * platform appearance must be set before that call. An opened store can then replace the theme.
 */
#include "core/app/app_config.h"
#include "core/app/app_state.h"
#include "core/store/store.h"
#include "core/util/atomic_file.h"
#include "core/util/wait.h"
#include "support/temp_config.h"

#include <QDir>

#include <gtest/gtest.h>

using nlohmann::ordered_json;

namespace {

class AppStateTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Comes before reset(), which reads it: the next test then starts from the light
        // appearance.
        AppState::setPlatformDarkAppearance(false);
        AppState::instance().reset();
    }
    void setConfigTheme(const ordered_json& value)
    {
        // Changes a copy of the loaded configuration, so the other keys are written back as they
        // were.
        ordered_json config = AppConfig::config();
        config["theme"] = value;
        writeFileAtomically(AppConfig::configFilePath(), QByteArray::fromStdString(config.dump(2)));
        waitForTask(AppConfig::load(QStringLiteral("test")));
    }

    TempConfig _config;
};

TEST_F(AppStateTest, InitialThemeComesFromConfigurationOrPlatform)
{
    struct Case
    {
        ordered_json configTheme;
        bool platformDark;
        const char* expected;
    };
    // A known name wins over the platform, as red does with a dark one; null and unknown names
    // fall back to dark or blue.
    const Case cases[] = {
        { nullptr, false, "blue" },   { nullptr, true, "dark" },   { "red", true, "red" },
        { "no-such", false, "blue" }, { "no-such", true, "dark" }, { "purple", false, "purple" },
    };
    for (const Case& c : cases) {
        setConfigTheme(c.configTheme);
        AppState::setPlatformDarkAppearance(c.platformDark);
        AppState::instance().reset();
        EXPECT_EQ(AppState::instance().themeName(), QString::fromLatin1(c.expected)) << c.configTheme.dump();
    }
    setConfigTheme(42);
    EXPECT_THROW(AppState::instance().reset(), std::invalid_argument);
    // TearDown calls reset() again, which would throw with 42 still configured.
    setConfigTheme(nullptr);
}

TEST_F(AppStateTest, StoreThemeWinsOnceTheStoreOpens)
{
    QDir().mkpath(AppConfig::currentRecordSet().path);
    writeFileAtomically(AppConfig::currentRecordSet().path + QStringLiteral("/store.json"),
                        R"({"id":"x","record_dir":"./records","theme":"green"})");
    // Differs from the store's green, so the check below can tell which source won.
    setConfigTheme("red");
    AppState& state = AppState::instance();
    state.reset();
    int themeCalls = 0;
    std::vector<int> storeCalls;
    auto themeSubscription = state.addThemeListener([&] { ++themeCalls; });
    auto first = state.addStoreListener([&] { storeCalls.push_back(1); });
    auto second = state.addStoreListener([&] { storeCalls.push_back(2); });

    waitForTask(state.updateStore());
    EXPECT_EQ(state.themeName(), QStringLiteral("green"));
    EXPECT_EQ(themeCalls, 1);
    EXPECT_EQ(storeCalls, (std::vector<int> { 1, 2 }));
    EXPECT_EQ(state.store()->path(), AppConfig::currentRecordSet().path);

    // Dropping the subscription ends the calls: the second update adds only a 2.
    first.reset();
    waitForTask(state.updateStore());
    EXPECT_EQ(storeCalls, (std::vector<int> { 1, 2, 2 }));
}

TEST_F(AppStateTest, ListenerListChangedWhileRunningStopsTheRest)
{
    AppState& state = AppState::instance();
    Subscription later;
    int laterCalls = 0;
    // Adds to the list while it is being walked. The change is reported by an exception, and the
    // new listener is not called.
    auto adder = state.addThemeListener([&] { later = state.addThemeListener([&] { ++laterCalls; }); });
    EXPECT_THROW(state.setThemeData(QStringLiteral("red")), ListenerListChanged);
    EXPECT_EQ(laterCalls, 0);
}

TEST_F(AppStateTest, UnknownThemeNameAndMissingStoreAreErrors)
{
    AppState& state = AppState::instance();
    EXPECT_THROW(state.setThemeData(QStringLiteral("orange")), std::invalid_argument);
    EXPECT_THROW(state.store(), std::logic_error);
    EXPECT_FALSE(state.getExpandedStatus(QStringLiteral("never-set")));
    state.setExpandedStatus(QStringLiteral("a"), true);
    EXPECT_TRUE(state.getExpandedStatus(QStringLiteral("a")));
}

} // namespace
