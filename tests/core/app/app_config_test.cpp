/*
 * Tests how AppConfig loads, changes and stores its JSON configuration, using real files. The
 * fixture points the documents directory at a temporary one, so each test starts without a
 * configuration and may write its own before calling load(). The tests compare what AppConfig
 * reports with what is on disk, often byte for byte, because refused operations must leave the
 * files as they were.
 */
#include "core/app/app_config.h"
#include "core/app/app_logger.h"
#include "core/util/atomic_file.h"
#include "core/util/wait.h"
#include "support/file_tree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using nlohmann::ordered_json;

namespace {

class AppConfigTest : public ::testing::Test
{
protected:
    void SetUp() override { AppConfig::setDocumentsDirectoryOverride(_dir.path()); }
    void TearDown() override
    {
        // The log path and the directory override are global to the process. Both are reset before
        // _dir is destroyed, so the next test does not inherit paths into a deleted directory.
        setLogFilePath({});
        AppConfig::setDocumentsDirectoryOverride({});
    }

    // Waits for the asynchronous load, so a failure reaches the test as an exception from this
    // call.
    void load(std::optional<QString> name = std::nullopt) { waitForTask(AppConfig::load(name)); }
    QString configFile(const QString& name = QStringLiteral("prod")) const
    {
        return _dir.filePath(name + QStringLiteral("/config.json"));
    }
    QByteArray fileBytes(const QString& path) const { return readWholeFile(path); }
    void writeConfig(const QByteArray& content, const QString& name = QStringLiteral("prod")) const
    {
        QDir().mkpath(_dir.filePath(name));
        writeFileAtomically(configFile(name), content);
    }
    static RecordSet recordSet(const QString& id)
    {
        return { id, QStringLiteral("Set ") + id, QStringLiteral("/data/") + id };
    }
    // Writes sets a, b and c in that order and loads them. The current id is written as given, so
    // a test can pass one that matches no set.
    void writeThreeSets(const QString& currentId)
    {
        ordered_json config
            = { { "recordSets", ordered_json::array() }, { "currentRecordSet", currentId.toStdString() } };
        for (const auto* id : { "a", "b", "c" })
            config["recordSets"].push_back(recordSet(QString::fromLatin1(id)).toJson());
        writeConfig(QByteArray::fromStdString(config.dump(2)));
        load();
    }
    // Reads the ids from the file, not from AppConfig, so order checks cover what was really
    // stored.
    QStringList storedIds() const
    {
        const auto config = ordered_json::parse(fileBytes(configFile()).toStdString());
        QStringList ids;
        for (const auto& set : config["recordSets"])
            ids << QString::fromStdString(set["id"].get<std::string>());
        return ids;
    }

    QTemporaryDir _dir;
};

TEST_F(AppConfigTest, FirstStartCreatesTheDefaultConfiguration)
{
    load();
    const QString configPath = _dir.filePath(QStringLiteral("prod"));
    EXPECT_EQ(AppConfig::configPath(), configPath);
    EXPECT_TRUE(QFileInfo(configPath + QStringLiteral("/indexes")).isDir());
    EXPECT_TRUE(QFileInfo(configPath + QStringLiteral("/records/default")).isDir());
    EXPECT_EQ(logFilePath(), configPath + QStringLiteral("/orlyth.log"));
    EXPECT_TRUE(QFileInfo(configPath + QStringLiteral("/orlyth.log")).size() > 0);

    const RecordSet& current = AppConfig::currentRecordSet();
    EXPECT_EQ(current.name, QStringLiteral("Default"));
    EXPECT_EQ(current.path, configPath + QStringLiteral("/records/default"));
    EXPECT_EQ(current.id.size(), 36);

    ordered_json expected = { { "appName", "Orlyth" },
                              { "indexDBPath", configPath.toStdString() },
                              { "recordSets", ordered_json::array({ current.toJson() }) },
                              { "currentRecordSet", current.id.toStdString() } };
    // Comparing bytes also fixes the member order and the two-space indentation, which comparing
    // parsed values would miss in part.
    EXPECT_EQ(fileBytes(configFile()), QByteArray::fromStdString(expected.dump(2)));

    // A second start reuses everything.
    load();
    // The same id must come back, which shows that the second load read the stored set and did not
    // make a new one.
    EXPECT_EQ(AppConfig::currentRecordSet(), current);
    EXPECT_EQ(fileBytes(configFile()), QByteArray::fromStdString(expected.dump(2)));
}

TEST_F(AppConfigTest, ConfigurationNameIsTrimmed)
{
    load(QStringLiteral("  test "));
    EXPECT_EQ(AppConfig::configPath(), _dir.filePath(QStringLiteral("test")));
    EXPECT_TRUE(QFileInfo::exists(configFile(QStringLiteral("test"))));
}

TEST_F(AppConfigTest, UnknownCurrentRecordSetFallsBackToTheFirstAndIsRewritten)
{
    writeThreeSets(QStringLiteral("zzz"));
    // No set has the id zzz, so the first of a, b and c becomes current. The checks below expect
    // the file to be corrected and the error logged.
    EXPECT_EQ(AppConfig::currentRecordSetId(), QStringLiteral("a"));
    const auto config = ordered_json::parse(fileBytes(configFile()).toStdString());
    EXPECT_EQ(config["currentRecordSet"], "a");
    QFile log(_dir.filePath(QStringLiteral("prod/orlyth.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("[error] [Store] Error loading current record set: "));
}

TEST_F(AppConfigTest, BrokenConfigurationFailsAndIsNeverOverwritten)
{
    // In order: text that is not JSON, no set list, no current id, a set without a path, an empty
    // set list, and an array at the top level.
    const QByteArray cases[] = {
        "not json at all",
        R"({"currentRecordSet": "a"})",
        R"({"recordSets": [{"id": "a", "name": "A", "path": "/x"}]})",
        R"({"recordSets": [{"id": "a", "name": "A"}], "currentRecordSet": "a"})",
        R"({"recordSets": [], "currentRecordSet": "a"})",
        R"([1, 2])",
    };
    for (const QByteArray& content : cases) {
        writeConfig(content);
        try {
            load();
            ADD_FAILURE() << "expected a failure for " << content.constData();
        } catch (const ConfigError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(configFile())) << e.what();
        }
        // Runs after the failed load, so it proves that the broken file was neither repaired nor
        // replaced by defaults.
        EXPECT_EQ(fileBytes(configFile()), content);
    }
}

TEST_F(AppConfigTest, GetAndSetValueFollowKeyPaths)
{
    load();
    const QStringList width = { QStringLiteral("window"), QStringLiteral("width") };
    // A missing key gives an empty optional, while an empty path is a caller's error and throws.
    EXPECT_FALSE(AppConfig::getValue(width).has_value());
    EXPECT_THROW(AppConfig::getValue({}), std::invalid_argument);
    EXPECT_THROW(AppConfig::setValue({}, QStringLiteral("x")), std::invalid_argument);

    AppConfig::setValue({ QStringLiteral("window") }, QStringLiteral("flat"));
    // The path goes on to width, but window holds a string. Reading stops at that string and
    // returns it.
    EXPECT_EQ(AppConfig::getValue(width), ordered_json("flat"));

    AppConfig::setValue(width, QStringLiteral("1280.0"));
    EXPECT_EQ(AppConfig::getValue(width), ordered_json("1280.0"));
    const auto stored = ordered_json::parse(fileBytes(configFile()).toStdString());
    // Writing below a string replaces it: "flat" gives way to an object holding only width.
    EXPECT_EQ(stored["window"], ordered_json({ { "width", "1280.0" } }));
    EXPECT_EQ(stored.begin().key(), "appName"); // member order kept, new keys at the end
    EXPECT_EQ((--stored.end()).key(), "window");
}

TEST_F(AppConfigTest, RecordSetEditsKeepListOrderRules)
{
    writeThreeSets(QStringLiteral("a"));
    RecordSet changed = recordSet(QStringLiteral("b"));
    changed.name = QStringLiteral("Renamed");
    AppConfig::setRecordSet(changed);
    // An edited set moves to the end of the list, so a, b, c becomes a, c, b.
    EXPECT_EQ(storedIds(), QStringList({ "a", "c", "b" }));

    AppConfig::deleteRecordSet(QStringLiteral("a"));
    // Deleting the current set makes the first remaining one current, here c from the list c, b.
    EXPECT_EQ(AppConfig::currentRecordSetId(), QStringLiteral("c"));
    EXPECT_EQ(storedIds(), QStringList({ "c", "b" }));

    AppConfig::setCurrentRecordSet(QStringLiteral("b"));
    EXPECT_EQ(AppConfig::currentRecordSet().name, QStringLiteral("Renamed"));
    EXPECT_THROW(AppConfig::setCurrentRecordSet(QStringLiteral("nope")), std::invalid_argument);
    // The refused id must not have changed the current set.
    EXPECT_EQ(AppConfig::currentRecordSetId(), QStringLiteral("b"));

    AppConfig::deleteRecordSet(QStringLiteral("c"));
    const QByteArray before = fileBytes(configFile());
    AppConfig::deleteRecordSet(QStringLiteral("b"));
    EXPECT_EQ(storedIds(), QStringList({ "b" }));
    // Deleting the only remaining set does nothing, and the file keeps the same bytes.
    EXPECT_EQ(fileBytes(configFile()), before);
}

TEST_F(AppConfigTest, ANameThatIsNotOneDirectoryIsRefusedBeforeAnythingIsWritten)
{
    QDir(_dir.path()).mkpath(QStringLiteral("prod"));
    const auto before = snapshotTree(_dir.path());
    // Covers parent and current directory names, both kinds of separator, an absolute path, and
    // names that are empty or become so when trimmed.
    for (const char* name : { "../../x", "..", ".", "a/b", "a\\b", "", "   ", "/tmp/x" }) {
        SCOPED_TRACE(name);
        try {
            load(QString::fromUtf8(name));
            ADD_FAILURE() << "the name was taken";
        } catch (const ConfigError& e) {
            // Finding the text at position 0 means the message starts with it. The quoted name is
            // the trimmed one, so three spaces appear as an empty pair of quotes.
            EXPECT_EQ(std::string(e.what()).rfind("\"" + QString::fromUtf8(name).trimmed().toStdString()
                                                      + "\" is not a usable configuration name",
                                                  0),
                      0u)
                << e.what();
        }
        EXPECT_EQ(snapshotTree(_dir.path()), before);
        EXPECT_FALSE(QFileInfo::exists(_dir.filePath(QStringLiteral("../../x"))));
        // The refusal must come before load() sets a log file, since that would already lie in a
        // directory built from the name.
        EXPECT_EQ(logFilePath(), std::nullopt);
    }
    // Surrounding spaces alone are no reason to refuse a name, and a load after the refusals still
    // works.
    load(QStringLiteral("  work "));
    EXPECT_TRUE(QFileInfo::exists(configFile(QStringLiteral("work"))));
}

} // namespace
