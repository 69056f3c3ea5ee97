/*
 * Drives a real instance server over its local socket, as a second start of the program would, and
 * checks what the running window does and answers. The fixture listens before a test body begins.
 * Each test then attaches a request handler to the server and a shown window, sends one line, and
 * compares the reply lines before looking at the window, the log, the snackbars or the store.
 */
#include "core/app/date_time.h"
#include "core/app/instance_server.h"
#include "core/records/note_record.h"
#include "core/store/store.h"
#include "support/instance_conversation.h"
#include "ui/shell/instance_requests.h"
#include "ui/shell_test_support.h"
#include "ui/snackbar_recorder.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Lines = QList<QByteArray>;

class InstanceRequestsTest : public ShellTest
{
protected:
    // A constructor cannot use the ASSERT macros, which return from the function, so a failed
    // listen is reported with EXPECT.
    InstanceRequestsTest() { EXPECT_TRUE(_server.listen()) << _server.errorString().toStdString(); }

    // A shown top-level window; the fixture deletes it.
    static QWidget* showWindow()
    {
        auto* window = new QWidget();
        window->resize(600, 400);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        return window;
    }

    // Declared before the server, whose socket path lies inside this directory, and therefore
    // removed after it.
    QTemporaryDir _socketDir;
    InstanceServer _server { _socketDir.path() + QStringLiteral("/window") };
};

TEST_F(InstanceRequestsTest, ALaterStartBringsTheMinimisedWindowBackToTheFront)
{
    QWidget* window = showWindow();
    new InstanceRequests(&_server, window);
    QWidget* other = showWindow();
    other->activateWindow();
    // The other window has to hold the focus first, or the later wait for the activated window
    // would prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(other));
    window->showMinimized();
    ASSERT_TRUE(window->isMinimized());

    EXPECT_EQ(converseWithInstance(_server.serverName(), "activate\n"), Lines({ "ok" }));
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_TRUE(logText().contains(QStringLiteral("[info] [Main] Brought to the front by another start")));
}

TEST_F(InstanceRequestsTest, AnIndexRebuildAskedForFromOutsideRunsAsBuildIndexDoesAndKeepsTheRecords)
{
    openStore();
    const StorePtr store = AppState::instance().store();
    for (const QString& title : { QStringLiteral("first"), QStringLiteral("second") }) {
        auto note = std::make_shared<Note>();
        note->setTitle(title);
        QCoro::waitFor(store->storeRecord(note));
    }
    QWidget* window = showWindow();
    new InstanceRequests(&_server, window);
    SnackbarRecorder recorder;

    // The 2 in the reply counts the two notes stored above, and the last snackbar gives the same
    // number.
    EXPECT_EQ(converseWithInstance(_server.serverName(), "rebuild-index\n"),
              Lines({ "started", "finished 2" }));
    EXPECT_EQ(recorder.texts.first(), QStringLiteral("Index building started!"));
    EXPECT_EQ(recorder.texts.last(), QStringLiteral("Index building finished: 2 records indexed."));

    const QDate today = date_time::localDateOfMillis(date_time::nowMillis());
    const RecordListing listing
        = QCoro::waitFor(store->listRecordsByDate(today.year(), today.month(), today.day()));
    QStringList titles;
    for (const auto& record : listing.records)
        titles << record->title();
    // Newest first: the note stored last leads the list.
    EXPECT_EQ(titles, QStringList({ "second", "first" }));
    EXPECT_TRUE(listing.problems.isEmpty());
}

} // namespace
