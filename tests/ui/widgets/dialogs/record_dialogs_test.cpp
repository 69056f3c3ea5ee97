/*
 * Tests the dialog and the full page that show one record, and the dialog that creates one,
 * against the store held by AppState. The viewing tests seed a record, call show() and wait for
 * the content to finish loading before they look at its message or card. The creating tests first
 * hand whenDialogOpens the steps to carry out in the dialog, then wait for the task returned by
 * show() and ask the store what was kept. The fixture's window is the parent for all of them.
 */
#include "core/app/app_state.h"
#include "core/records/note_record.h"
#include "core/records/org_record.h"
#include "core/records/person_record.h"
#include "core/store/store.h"
#include "core/util/wait.h"
#include "support/settle.h"
#include "ui/modal_dialogs.h"
#include "ui/record_set_fixture.h"
#include "ui/views/org_view.h"
#include "ui/views/record_view.h"
#include "ui/widgets/dialogs/create_record_dialog.h"
#include "ui/widgets/dialogs/record_view_dialog.h"
#include "ui/widgets/outlined_text_field.h"
#include "ui/widgets/views/record_load_view.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

const QDate kDay(2024, 3, 1);

class RecordDialogsTest : public RecordSetTest
{
protected:
    void SetUp() override
    {
        RecordSetTest::SetUp();
        _window = std::make_unique<QWidget>();
        _window->resize(1000, 800);
        _window->show();
    }
    void TearDown() override
    {
        // The window takes any dialog or page still inside it along, and has to do so before the
        // base class takes down the record set.
        _window.reset();
        RecordSetTest::TearDown();
    }

    // Asks isLoading() first, because a load that is already over sends no further signal and the
    // wait would run to its limit.
    static void waitLoaded(RecordLoadView* content)
    {
        QSignalSpy loaded(content, &RecordLoadView::loaded);
        EXPECT_TRUE(!content->isLoading() || loaded.wait(10000));
    }

    std::unique_ptr<QWidget> _window;
};

} // namespace

TEST_F(RecordDialogsTest, TheRecordViewDialogShowsTheOutcomeOfItsOneLoad)
{
    const auto archived = seed<Note>(kDay, QStringLiteral("Archived note"), false);
    const auto emptied = seed<Note>(kDay, QStringLiteral("Emptied"));
    // The file is overwritten behind the store's back, so the record is still known but its entry
    // holds nothing but blanks.
    QFile entry(AppState::instance().store()->entryFilePath(*emptied));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly | QIODevice::Truncate));
    entry.write(QByteArray(1024, ' '));
    // Closing flushes the buffered blanks to disk, so the dialog reads them and not a file that
    // was merely cut to nothing.
    entry.close();

    // An empty message stands for a record that is shown. The archived note is such a case: being
    // archived does not keep a record from being viewed by its id.
    const struct
    {
        QString id;
        QString message;
    } cases[] = {
        { QStringLiteral("00000000-0000-4000-8000-000000000000"), QStringLiteral("Record not found") },
        // A blank entry file is named, not taken for a missing record.
        { emptied->id(), QStringLiteral("Error: The entry file ") },
        { archived->id(), QString() },
    };
    for (const auto& c : cases) {
        RecordViewDialog* dialog = RecordViewDialog::show(_window.get(), c.id);
        EXPECT_TRUE(dialog->content()->isLoading());
        waitLoaded(dialog->content());
        // For the blank file only the start of the message is given, so it is compared as a
        // prefix; the other messages must match in full.
        if (c.id == emptied->id())
            EXPECT_TRUE(dialog->content()->message().startsWith(c.message))
                << dialog->content()->message().toStdString();
        else
            EXPECT_EQ(dialog->content()->message(), c.message);
        if (c.message.isEmpty()) {
            ASSERT_NE(dialog->content()->card(), nullptr);
            EXPECT_TRUE(dialog->content()->card()->expanded());
            EXPECT_EQ(dialog->content()->card()->title(), QStringLiteral("Archived note"));
        }
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
        QPointer<RecordViewDialog> closed(dialog);
        EXPECT_TRUE(waitUntil([&] { return closed.isNull(); }));
    }
}

TEST_F(RecordDialogsTest, ClosingTheDialogWhileItLoadsTouchesNothingThatHasGone)
{
    const auto note = seed<Note>(kDay, QStringLiteral("Note"));
    RecordViewDialog* dialog = RecordViewDialog::show(_window.get(), note->id());
    // The content is still loading when show() returns, as the test above checks, so this delete
    // falls in the middle of the load.
    delete dialog;
    RecordViewPage* page = RecordViewPage::show(_window.get(), note->id());
    delete page;
    // Both loads now have to come to an end without their dialog and page. There is no value to
    // compare: getting through without a crash is the result.
    ASSERT_TRUE(settle());
    SUCCEED();
}

TEST_F(RecordDialogsTest, TheFullPageVariantCoversTheWindowAndCloseLeavesIt)
{
    const auto organization = seed<Organization>(kDay, QStringLiteral("Acme"));
    auto* child = new QWidget(_window.get());
    // Asked for from a nested widget, the page must still attach itself to the window and cover
    // all of it, not just the child.
    RecordViewPage* page = RecordViewPage::show(child, organization->id());
    EXPECT_EQ(page->parentWidget(), _window.get());
    EXPECT_EQ(page->geometry(), _window->rect());
    waitLoaded(page->content());
    EXPECT_NE(qobject_cast<OrgView*>(page->content()->card()), nullptr);

    _window->resize(900, 700);
    // Checked straight after the resize with no wait, so the page has to follow the window during
    // the resize itself.
    EXPECT_EQ(page->geometry(), _window->rect());

    // Guarded before the click, as the page deletes itself when it is closed and the plain pointer
    // can't tell.
    QPointer<RecordViewPage> shown(page);
    QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return shown.isNull(); }));
}

TEST_F(RecordDialogsTest, TheCreateDialogAsksForTheNamesAndCreateStoresTheRecord)
{
    // The kind asked for is not always the type stored: "organization" makes an "org" record.
    // `typed` follows the order of `captions`, and for a person the two names are turned round
    // into the title "Lovelace, Ada".
    const struct
    {
        const char* kind;
        const char* type;
        const char* title;
        QStringList captions;
        QStringList typed;
        const char* recordTitle;
    } cases[] = {
        { "organization", "org", "Create Organization", { "Name" }, { "Acme Works" }, "Acme Works" },
        { "person",
          "person",
          "Create Person",
          { "First Name", "Last Name" },
          { "Ada", "Lovelace" },
          "Lovelace, Ada" },
        { "note", "note", "Create Note", { "Title" }, { "Ideas" }, "Ideas" },
    };
    for (const auto& c : cases) {
        QString shownTitle;
        QStringList captions;
        bool firstFieldFocused = false;
        bool createWaitedForTheFields = false;
        // These steps run while waitForTask below is waiting. What they see is copied into locals,
        // because the dialog may be gone once the task has ended.
        whenDialogOpens<CreateRecordDialog>([&](CreateRecordDialog* dialog) {
            shownTitle = dialog->windowTitle();
            for (const OutlinedTextField* field : dialog->fields())
                captions.append(field->caption());
            firstFieldFocused = dialog->focusWidget() == dialog->fields().first()->lineEdit();
            for (qsizetype index = 0; index < c.typed.size(); ++index) {
                // Overwritten in each round, so what remains is the state just before the last
                // field is filled. For a person that is after "Ada" and before "Lovelace", when
                // the button must still be disabled.
                createWaitedForTheFields = !dialog->createButton()->isEnabled();
                QTest::keyClicks(dialog->fields().at(index)->lineEdit(), c.typed.at(index));
            }
            EXPECT_TRUE(dialog->createButton()->isEnabled());
            // Enter in the last field has to do the same as a click on the create button.
            QTest::keyClick(dialog->fields().last()->lineEdit(), Qt::Key_Return);
        });
        const KSRecordPtr record
            = waitForTask(CreateRecordDialog::show(_window.get(), QString::fromLatin1(c.kind)));
        ASSERT_NE(record, nullptr) << c.kind;
        EXPECT_EQ(shownTitle, QString::fromLatin1(c.title));
        EXPECT_EQ(captions, c.captions);
        EXPECT_TRUE(firstFieldFocused) << c.kind;
        EXPECT_TRUE(createWaitedForTheFields) << c.kind;
        EXPECT_EQ(record->type(), QString::fromLatin1(c.type));
        EXPECT_EQ(record->title(), QString::fromLatin1(c.recordTitle));
        // Read at once, without waiting for a timed save, so the dialog must have stored the
        // record before its task ended.
        const auto stored = waitForTask(AppState::instance().store()->getIndexRecord(record->id()));
        ASSERT_NE(stored, nullptr) << "stored before it is handed back";
        EXPECT_EQ(stored->title(), QString::fromLatin1(c.recordTitle));
    }
}

TEST_F(RecordDialogsTest, CancelAndEscapeLeaveNoRecord)
{
    for (const bool escape : { false, true }) {
        KSRecordPtr made;
        whenDialogOpens<CreateRecordDialog>([&](CreateRecordDialog* dialog) {
            // The dialog has a record before anything is confirmed. It is kept here so that its id
            // and file path can be looked up after the dialog has closed.
            made = dialog->record();
            // Both names are filled in, so the form could have been confirmed; cancelling must
            // leave nothing even then.
            QTest::keyClicks(dialog->fields().at(0)->lineEdit(), QStringLiteral("Ada"));
            QTest::keyClicks(dialog->fields().at(1)->lineEdit(), QStringLiteral("Lovelace"));
            if (escape)
                QTest::keyClick(dialog->fields().at(1)->lineEdit(), Qt::Key_Escape);
            else
                QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        });
        EXPECT_EQ(waitForTask(CreateRecordDialog::show(_window.get(), QStringLiteral("person"))), nullptr);
        ASSERT_NE(made, nullptr);
        // Long enough for any timed save of the record to have run.
        QTest::qWait(static_cast<int>(KSRecord::saveDelay().count()) + 200);
        EXPECT_EQ(waitForTask(AppState::instance().store()->getIndexRecord(made->id())), nullptr) << escape;
        // The index and the entry file are checked separately, since a record could be left behind
        // in either one.
        EXPECT_FALSE(QFile::exists(AppState::instance().store()->entryFilePath(*made))) << escape;
    }
}

TEST_F(RecordDialogsTest, OnlyTheKindsOfTheTableHaveACreateDialog)
{
    // "org" is a stored type but not a kind, and "Person" differs from a valid kind only in its
    // capital letter, so the match is exact.
    for (const char* kind : { "project", "org", "Person", "" }) {
        try {
            CreateRecordDialog::_createEmptyRecord(QString::fromLatin1(kind));
            // Reached only if nothing was thrown, which would otherwise pass unnoticed.
            ADD_FAILURE() << kind;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "Unknown record type");
        }
    }
}
