/*
 * Overlaps two index rebuilds on a store holding one note, then runs a third after both have
 * ended, to check that a rebuild is refused only while another is running. The refusal reaches the
 * caller as an exception and the user as a snackbar message.
 */
#include "core/records/note_record.h"
#include "core/store/store.h"
#include "core/util/wait.h"
#include "ui/settings/index_rebuild.h"
#include "ui/shell_test_support.h"
#include "ui/snackbar_recorder.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using IndexRebuildTest = ShellTest;

TEST_F(IndexRebuildTest, ASecondRebuildWhileOneRunsIsRefusedAndTheFirstFinishes)
{
    openStore();
    auto note = std::make_shared<Note>();
    note->setTitle(QStringLiteral("kept"));
    QCoro::waitFor(AppState::instance().store()->storeRecord(note));
    auto* window = new QWidget();
    window->show();
    SnackbarRecorder recorder;
    QSignalSpy errors(&errorNotifier(), &ErrorNotifier::valueChanged);

    // A QCoro task starts running when it is called, so the first rebuild is already under way
    // when the second is requested.
    QCoro::Task<int> first = rebuildCurrentIndex(window);
    QCoro::Task<int> second = rebuildCurrentIndex(window);
    EXPECT_THROW(waitForTask(std::move(second)), IndexRebuildRunning);
    EXPECT_EQ(waitForTask(std::move(first)), 1);
    EXPECT_TRUE(recorder.texts.contains(QStringLiteral("The index is already being rebuilt.")));
    EXPECT_EQ(errors.count(), 0) << "a refusal is not an error";

    int startedCalls = 0;
    EXPECT_EQ(waitForTask(rebuildCurrentIndex(window, [&startedCalls] { ++startedCalls; })), 1)
        << "a rebuild is accepted again once the last has finished";
    EXPECT_EQ(startedCalls, 1);
}

} // namespace
