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
#include "ui/widgets/views/record_load_view.h"

#include <QFile>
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
        _window.reset();
        RecordSetTest::TearDown();
    }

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
    QFile entry(AppState::instance().store()->entryFilePath(*emptied));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly | QIODevice::Truncate));
    entry.write(QByteArray(1024, ' '));
    entry.close();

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
    delete dialog;
    RecordViewPage* page = RecordViewPage::show(_window.get(), note->id());
    delete page;
    ASSERT_TRUE(settle());
    SUCCEED();
}

TEST_F(RecordDialogsTest, TheFullPageVariantCoversTheWindowAndCloseLeavesIt)
{
    const auto organization = seed<Organization>(kDay, QStringLiteral("Acme"));
    auto* child = new QWidget(_window.get());
    RecordViewPage* page = RecordViewPage::show(child, organization->id());
    EXPECT_EQ(page->parentWidget(), _window.get());
    EXPECT_EQ(page->geometry(), _window->rect());
    waitLoaded(page->content());
    EXPECT_NE(qobject_cast<OrgView*>(page->content()->card()), nullptr);

    _window->resize(900, 700);
    EXPECT_EQ(page->geometry(), _window->rect());

    QPointer<RecordViewPage> shown(page);
    QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return shown.isNull(); }));
}

TEST_F(RecordDialogsTest, TheCreateDialogMakesTheKindsRecordAndHandsItBackHoweverItCloses)
{
    const struct
    {
        const char* kind;
        const char* type;
        const char* title;
        const char* recordTitle;
    } cases[] = {
        { "organization", "org", "Create Organization", "Organization" },
        { "note", "note", "Create Note", "Note" },
        { "person", "person", "Create Person", "" },
        { "meeting", "meeting", "Create Meeting", "Meeting" },
        { "task", "task", "Create Task", "Task" },
    };
    bool escape = false;
    for (const auto& c : cases) {
        QString shownTitle;
        whenDialogOpens<CreateRecordDialog>([&](CreateRecordDialog* dialog) {
            shownTitle = dialog->windowTitle();
            EXPECT_NE(dialog->card(), nullptr);
            EXPECT_TRUE(dialog->card() && dialog->card()->expanded());
            if (escape)
                QTest::keyClick(dialog, Qt::Key_Escape);
            else
                QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("closeButton")),
                                  Qt::LeftButton);
        });
        const KSRecordPtr record
            = waitForTask(CreateRecordDialog::show(_window.get(), QString::fromLatin1(c.kind)));
        escape = !escape;
        ASSERT_NE(record, nullptr) << c.kind;
        EXPECT_EQ(record->type(), QString::fromLatin1(c.type));
        EXPECT_EQ(record->title(), QString::fromLatin1(c.recordTitle));
        EXPECT_EQ(shownTitle, QString::fromLatin1(c.title));
    }

    for (const char* kind : { "project", "org", "Person", "" }) {
        try {
            CreateRecordDialog::_createEmptyRecord(QString::fromLatin1(kind));
            ADD_FAILURE() << kind;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "Unknown record type");
        }
    }
}
