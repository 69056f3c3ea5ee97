#pragma once

#include "core/sync/record_set_watcher.h"
#include "ui/shell/outside_changes.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

// As the window once its first page is shown: catches the index up and follows the folders from
// then on. Returns once that catch-up is done.
inline void catchUpAndFollow(OutsideChanges& changes)
{
    changes.catchUpNow();
    ASSERT_NE(changes.watcher(), nullptr);
    QSignalSpy caughtUp(changes.watcher(), &RecordSetWatcher::caughtUp);
    EXPECT_TRUE(caughtUp.wait(10000));
}
