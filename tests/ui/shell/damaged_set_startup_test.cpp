/*
 * Starts the application window on a record set whose index is missing or filled with garbage, and
 * on one whose record directory vanishes while a card is edited. The fixture seeds two notes,
 * resets the application state and leaves the index database for each test to damage before it
 * creates the window. The tests then read the cards, snackbars and error state from the widget
 * tree to check that the notes come back and that the user is told the right thing.
 */
#include "core/app/app_config.h"
#include "core/app/app_logger.h"
#include "core/app/app_state.h"
#include "core/records/note_record.h"
#include "core/records/unsaved_records.h"
#include "core/store/store.h"
#include "core/util/atomic_file.h"
#include "core/util/wait.h"
#include "ui/record_set_fixture.h"
#include "ui/shell/error_banner.h"
#include "ui/shell/orlyth_window.h"
#include "ui/views/record_view.h"
#include "ui/widgets/snackbar.h"

#include <QFile>
#include <QLabel>
#include <QRandomGenerator>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

namespace {

// Searches the whole widget tree, so the order follows the tree and not the day; callers compare
// without regard to order.
QStringList cardTitles(const QWidget& root)
{
    QStringList titles;
    for (const auto* card : root.findChildren<RecordView*>())
        titles.append(card->title());
    return titles;
}

QStringList snackbarTexts(const QWidget& root)
{
    QStringList texts;
    for (const auto* snackbar : root.findChildren<Snackbar*>())
        texts.append(snackbar->text());
    return texts;
}

class DamagedSetStartupTest : public RecordSetTest
{
protected:
    void SetUp() override
    {
        RecordSetTest::SetUp();
        seed<Note>(QDate(2024, 3, 1), QStringLiteral("Morning"));
        seed<Note>(QDate(2024, 3, 1), QStringLiteral("Evening"));
        // The path is taken from the store before the state is reset, as the tests need it
        // afterwards.
        databasePath = AppState::instance().store()->indexDatabasePath();
        AppState::instance().reset();
        // SQLite keeps its write-ahead log and shared memory in these side files. Removing them
        // keeps leftovers of the old database from being combined with the one a test deletes or
        // overwrites.
        for (const char* suffix : { "-wal", "-shm" })
            QFile::remove(databasePath + QString::fromUtf8(suffix));
    }

    QString databasePath;
};

TEST_F(DamagedSetStartupTest, ADeletedIndexIsRebuiltAndTheJournalFilledWithProgressShown)
{
    ASSERT_TRUE(QFile::remove(databasePath));
    std::unique_ptr<Orlyth> root(waitForTask(Orlyth::create()));
    // The window is made while the store opens; the rebuild the open starts is still announced.
    EXPECT_THAT(snackbarTexts(*root), ::testing::ElementsAre("Rebuilding the index from the entry files…"));
    root->show();
    EXPECT_TRUE(waitUntil([&] { return cardTitles(*root).size() == 2; }));
    EXPECT_THAT(cardTitles(*root), UnorderedElementsAre("Morning", "Evening"));
    // The count is that of the two seeded notes, found again from their entry files.
    EXPECT_TRUE(waitUntil([&] { return snackbarTexts(*root).contains("Index rebuilt: 2 records"); }));
    EXPECT_FALSE(root->errorBanner()->isVisible()) << "a missing index is no error";
}

TEST_F(DamagedSetStartupTest, AnIndexOfRandomBytesIsMovedAsideRebuiltAndReportedOnce)
{
    QByteArray garbage(32 * 1024, '\0');
    // bounded(256) yields 0 to 255, so any byte value can occur in the 32 KiB that replace the
    // database.
    for (auto& byte : garbage)
        byte = static_cast<char>(QRandomGenerator::global()->bounded(256));
    writeFileAtomically(databasePath, garbage);
    int errors = 0;
    // The connection ends with this object, which is destroyed before the counter that the lambda
    // refers to.
    QObject scope;
    QObject::connect(&errorNotifier(), &ErrorNotifier::valueChanged, &scope, [&errors] { ++errors; });

    std::unique_ptr<Orlyth> root(waitForTask(Orlyth::create()));
    root->show();
    EXPECT_TRUE(waitUntil([&] { return cardTitles(*root).size() == 2; }));
    EXPECT_THAT(cardTitles(*root), UnorderedElementsAre("Morning", "Evening"));
    EXPECT_EQ(errors, 1);
    ASSERT_TRUE(root->errorText());
    EXPECT_THAT(root->errorText()->toStdString(), HasSubstr("is damaged"));
}

TEST_F(DamagedSetStartupTest, ACardWhoseSaveFailedSaysSoUntilASaveLands)
{
    // A short delay lets the repeated save happen within the test's waits. The setting is static
    // and outlives the test, so it is set to 1000 ms at the end.
    KSRecord::setRetryDelay(std::chrono::milliseconds(20));
    std::unique_ptr<Orlyth> root(waitForTask(Orlyth::create()));
    root->show();
    ASSERT_TRUE(waitUntil([&] { return cardTitles(*root).size() == 2; }));
    RecordView* card = root->findChildren<RecordView*>().first();
    auto* mark = card->findChild<QLabel*>(QStringLiteral("unsavedMark"));
    ASSERT_TRUE(mark);
    EXPECT_FALSE(mark->isVisible());

    // The record directory goes away, as when a drive is unplugged.
    const QString records = AppState::instance().store()->recordDirectory();
    // With the directory renamed, the save that the next edit causes has nowhere to go.
    ASSERT_TRUE(QFile::rename(records, records + "-away"));
    card->setTitle(QStringLiteral("Typed while the drive was away"));
    EXPECT_TRUE(waitUntil([&] { return mark->isVisible(); }));
    EXPECT_EQ(card->title(), QStringLiteral("Typed while the drive was away")) << "the edit stays on screen";

    // Nothing is edited after the directory returns, so the mark can only go away through a
    // repeated save of the earlier edit.
    ASSERT_TRUE(QFile::rename(records + "-away", records));
    EXPECT_TRUE(waitUntil([&] { return !mark->isVisible(); }));
    // The list of unsaved records is shared by the whole process, so it is emptied for the tests
    // that follow.
    UnsavedRecords::instance().clear();
    KSRecord::setRetryDelay(std::chrono::milliseconds(1000));
}

} // namespace
