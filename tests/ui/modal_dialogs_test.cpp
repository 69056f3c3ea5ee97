#include "ui/modal_dialogs.h"

#include <QDialog>
#include <QTest>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

// A dialog that the test's action leaves open fails the test and is closed, so exec() returns.
void execDialogLeftOpen()
{
    QDialog dialog;
    whenDialogOpens<QDialog>([](QDialog*) { });
    dialog.exec();
}

// A dialog that never opens fails the test instead of leaving the helper polling for ever.
void waitForADialogThatNeverOpens()
{
    bool ran = false;
    whenDialogOpens<QDialog>([&ran](QDialog*) { ran = true; });
    QTest::qWait(static_cast<int>(kModalDialogLimit.count()) + 1000);
    EXPECT_FALSE(ran);
}

} // namespace

TEST(ModalDialogsTest, ADialogLeftOpenFailsTheTestAndIsClosed)
{
    EXPECT_NONFATAL_FAILURE(execDialogLeftOpen(), "was still open after 10 s");
}

TEST(ModalDialogsTest, ADialogThatNeverOpensFailsTheTest)
{
    EXPECT_NONFATAL_FAILURE(waitForADialogThatNeverOpens(), "opened within 10 s");
}
