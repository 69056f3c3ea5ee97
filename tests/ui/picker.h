#pragma once

#include "ui/modal_dialogs.h"
#include "ui/widgets/dialogs/search_record_dialog.h"
#include "ui/widgets/search_field.h"
#include "ui/widgets/views/search_result_list.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

// When the next record picker opens: checks its kind filter, searches for the text and chooses
// the first hit by keyboard.
inline void chooseFirstPickerHit(const QString& expectedType, const QString& search)
{
    whenDialogOpens<SearchRecordDialog>([expectedType, search](SearchRecordDialog* dialog) {
        EXPECT_EQ(dialog->type(), std::optional<QString>(expectedType));
        QSignalSpy results(dialog, &SearchRecordDialog::resultsShown);
        QTest::keyClicks(dialog->searchField()->lineEdit(), search);
        QTest::keyClick(dialog->searchField()->lineEdit(), Qt::Key_Return);
        ASSERT_TRUE(results.wait(10000));
        dialog->resultList()->setCurrentRow(0);
        QTest::keyClick(dialog->resultList(), Qt::Key_Return);
    });
}
