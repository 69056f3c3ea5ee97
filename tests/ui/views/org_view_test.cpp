/*
 * Drives an organization's card in a shown window against records written to the store, and checks
 * the parent field, the child list, the description and the members list on its tab. A test seeds
 * records, joins them with linkTo, then calls open, which replaces the card and waits until the
 * tab has read its links. Edits are made with simulated clicks and keys, and what they wrote is
 * checked on a copy reread from the store, apart from the instance the card holds. The helpers
 * share one window and one card, so a tab pointer is good until the next call of open.
 */
#include "core/app/app_state.h"
#include "core/records/note_record.h"
#include "core/records/org_record.h"
#include "core/store/store.h"
#include "core/util/wait.h"
#include "support/settle.h"
#include "ui/modal_dialogs.h"
#include "ui/picker.h"
#include "ui/record_set_fixture.h"
#include "ui/views/org_view.h"
#include "ui/views/organization_tab.h"
#include "ui/widgets/archived_chip.h"
#include "ui/widgets/description_field.h"
#include "ui/widgets/dialogs/record_view_dialog.h"
#include "ui/widgets/dialogs/search_record_dialog.h"
#include "ui/widgets/search_field.h"
#include "ui/widgets/snackbar.h"
#include "ui/widgets/views/linked_records_view.h"
#include "ui/widgets/views/record_load_view.h"
#include "ui/widgets/views/search_result_list.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gmock/gmock.h>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

namespace {

const QDate kDay(2024, 3, 1);

// The window owns the card through Qt's parent and child relation once open has put it into the
// layout. _card is therefore a plain pointer, kept so that the next open can delete the old card
// first.
class OrgViewTest : public RecordSetTest
{
protected:
    void SetUp() override
    {
        RecordSetTest::SetUp();
        _window = std::make_unique<QWidget>();
        _window->resize(1100, 760);
        // The layout installs itself on the window, which then owns it; open needs it, because it
        // adds the card through _window->layout().
        new QVBoxLayout(_window.get());
        _window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(_window.get()));
    }
    void TearDown() override
    {
        // The window goes first and takes the card with it, so that no widget still holds a record
        // or listens to the store while the base fixture shuts down.
        _window.reset();
        RecordSetTest::TearDown();
    }

    // The organization's card in the window, expanded on its "Organization" tab, once the tab has
    // read the parent and the children.
    OrganizationTab* open(const OrganizationPtr& organization)
    {
        // On the first call this deletes a null pointer, which does nothing. Later it destroys the
        // former card with its tab, buttons and fields, and the widget leaves the layout by
        // itself.
        delete _card;
        _card = new OrgView(organization, true);
        _window->layout()->addWidget(_card);
        _card->show();
        QTabWidget* tabs = nullptr;
        // The body is polled because it need not be there as soon as the card is shown. The
        // assignment inside the condition hands the tab widget that was found to the code below.
        EXPECT_TRUE(waitUntil([&] { return (tabs = qobject_cast<QTabWidget*>(_card->body())) != nullptr; }));
        if (!tabs)
            return nullptr;
        auto* tab = qobject_cast<OrganizationTab*>(tabs->currentWidget());
        EXPECT_EQ(tabs->tabText(tabs->currentIndex()), QStringLiteral("Organization"));
        // Without this wait a check for an empty parent or no children could pass merely because
        // nothing had been read yet. A null tab fails here instead of being dereferenced.
        EXPECT_TRUE(tab && waitUntil([&] { return tab->readCount() > 0; }));
        return tab;
    }

    static QStringList childTitles(OrganizationTab* tab)
    {
        QStringList titles;
        for (QPushButton* button : tab->childButtons())
            titles.append(button->text());
        return titles;
    }

    static QList<KSRecordLinkPtr> parentLinks(const KSRecordPtr& record)
    {
        return record->getLinksByTag(LinkTag::ParentOrg);
    }

    static KSRecordPtr reload(const QString& id) { return storedCopy(id); }

    // The link runs from record to target, and record is the one that gets stored. The target is
    // asked just for its id and type, so it may be a record that was never stored. Updates are
    // suppressed around the edit and the explicit store, then allowed again, since tests expect
    // later edits made through the card to be saved.
    static void linkTo(const KSRecordPtr& record, const KSRecordPtr& target, const QString& tag)
    {
        auto link = std::make_shared<KSRecordLink>();
        link->_recordId = target->id();
        link->_recordType = target->type();
        link->addTag(tag);
        record->suppressUpdates = true;
        record->addLink(link);
        storeNow(record);
        record->suppressUpdates = false;
    }

    // Chooses the first organization the picker finds for the text.
    static void pickParent(OrganizationTab* tab, const QString& search)
    {
        // The answer to the picker has to be arranged before the click that opens it.
        chooseFirstPickerHit(QStringLiteral("org"), search);
        // The wait below ends when the text differs from this one, so the helper suits choices
        // that change the parent; a refused choice, or the same parent again, would run into the
        // timeout.
        const QString before = tab->parentField()->text();
        QTest::mouseClick(tab->searchParentButton(), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return tab->parentField()->text() != before; }));
    }

    // Gives null while no page is open under the window, which the tests use both to show that a
    // click opened nothing and to see that a page has closed.
    RecordViewPage* shownPage() const { return _window->findChild<RecordViewPage*>(); }

    std::unique_ptr<QWidget> _window;
    OrgView* _card = nullptr;
};

} // namespace

// Three records link to the parent: an organization with ParentOrg, a note with the plain Link
// tag, and an archived organization with ParentOrg. The first two are expected in the list, so
// neither the record type nor the ParentOrg tag decides, while being archived excludes.
TEST_F(OrgViewTest, ChildOrganizationsAreTheActiveRecordsThatLinkToIt)
{
    const auto parent = seed<Organization>(kDay, QStringLiteral("Acme"));
    const auto child = seed<Organization>(kDay, QStringLiteral("Acme Labs"));
    linkTo(child, parent, LinkTag::ParentOrg);
    const auto note = seed<Note>(kDay, QStringLiteral("Visit notes"));
    linkTo(note, parent, LinkTag::Link);
    const auto archived = seed<Organization>(kDay, QStringLiteral("Acme Old"), false);
    linkTo(archived, parent, LinkTag::ParentOrg);

    OrganizationTab* tab = open(parent);
    EXPECT_THAT(childTitles(tab), UnorderedElementsAre("Acme Labs", "Visit notes"));
    EXPECT_TRUE(tab->parentField()->text().isEmpty());
    // This open destroys the parent's card, so tab is stale from here until it is assigned again
    // below.
    EXPECT_THAT(childTitles(open(child)), IsEmpty());

    // A tap on a child opens it in the record view dialog.
    tab = open(parent);
    QPushButton* labs = nullptr;
    // Keeps the matching button, or leaves null if there is none, which the assertion after the
    // loop catches.
    for (QPushButton* button : tab->childButtons())
        labs = button->text() == QStringLiteral("Acme Labs") ? button : labs;
    ASSERT_NE(labs, nullptr);
    QString shownId;
    // Registered before the click, and it closes the dialog itself, so the test can go on
    // afterwards.
    whenDialogOpens<RecordViewDialog>([&](RecordViewDialog* dialog) {
        QSignalSpy loaded(dialog->content(), &RecordLoadView::loaded);
        // If the content has already loaded, the signal may have been sent before the spy existed,
        // so the wait is skipped then.
        EXPECT_TRUE(!dialog->content()->isLoading() || loaded.wait(10000));
        // A missing card gives an empty id, which makes the wait for shownId fail instead of
        // crashing inside the handler.
        shownId = dialog->content()->card() ? dialog->content()->card()->record()->id() : QString();
        dialog->reject();
    });
    QTest::mouseClick(labs, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !shownId.isEmpty(); }));
    EXPECT_EQ(shownId, child->id());
}

TEST_F(OrgViewTest, AnArchivedParentKeepsItsTitleMarkedArchived)
{
    const auto parent = seed<Organization>(kDay, QStringLiteral("Acme"));
    const auto child = seed<Organization>(kDay, QStringLiteral("Acme Labs"));
    linkTo(child, parent, LinkTag::ParentOrg);
    OrganizationTab* tab = open(child);
    EXPECT_TRUE(tab->parentArchivedChip()->isHidden());

    parent->suppressUpdates = true;
    parent->setActive(false);
    storeNow(parent);
    // The child is reread as well, so the title and the archived mark come from what the store
    // holds now.
    tab = open(std::static_pointer_cast<Organization>(reload(child->id())));
    EXPECT_EQ(tab->parentField()->text(), QStringLiteral("Acme"));
    EXPECT_TRUE(tab->parentArchivedChip()->isVisible());
    parent->setActive(true);
    storeNow(parent);
    // The open card is expected to follow a change made elsewhere once listeners are told, without
    // being reopened.
    AppState::instance().notifyStoreListeners();
    EXPECT_TRUE(waitUntil([&] { return tab->parentArchivedChip()->isHidden(); }));
    // Archived once more so that the chip is visible before the clear button is clicked; otherwise
    // its being hidden afterwards would prove nothing.
    parent->setActive(false);
    storeNow(parent);
    AppState::instance().notifyStoreListeners();
    ASSERT_TRUE(waitUntil([&] { return tab->parentArchivedChip()->isVisible(); }));
    QTest::mouseClick(tab->clearParentButton(), Qt::LeftButton);
    EXPECT_TRUE(tab->parentArchivedChip()->isHidden());
}

TEST_F(OrgViewTest, AParentIsChosenThroughThePickerOpensAsAPageAndIsCleared)
{
    const auto parent = seed<Organization>(kDay, QStringLiteral("Acme"));
    const auto other = seed<Organization>(kDay, QStringLiteral("Other Corp"));
    const auto child = seed<Organization>(kDay, QStringLiteral("Acme Labs"));
    // A plain link to another organization must neither appear as the parent nor be lost when the
    // parent is set and cleared.
    linkTo(child, other, LinkTag::Link);
    // Link edits are written at once, not after the save delay.
    KSRecord::setSaveDelay(60s);

    OrganizationTab* tab = open(child);
    EXPECT_TRUE(tab->parentField()->text().isEmpty());
    QTest::mouseClick(tab->parentField(), Qt::LeftButton);
    ASSERT_TRUE(settle());
    EXPECT_EQ(shownPage(), nullptr) << "no parent, nothing to open";
    EXPECT_TRUE(tab->parentField()->isReadOnly());

    // The text also fits the title of the child being edited, so the check depends on the parent
    // being the first hit.
    pickParent(tab, QStringLiteral("acme"));
    EXPECT_EQ(tab->parentField()->text(), QStringLiteral("Acme"));
    ASSERT_EQ(parentLinks(child).size(), 1);
    EXPECT_EQ(parentLinks(child).first()->_recordId, parent->id());
    EXPECT_EQ(parentLinks(child).first()->_recordType, QStringLiteral("org"));
    // The link in memory is checked at once above, while the stored copy is polled because the
    // write finishes later.
    EXPECT_TRUE(waitUntil([&] { return parentLinks(reload(child->id())).size() == 1; }));
    EXPECT_EQ(reload(child->id())->links().size(), 2) << "the link to another organization stays";

    // Reopened from the store: the title is read from the index; a tap opens the parent as a page.
    tab = open(std::static_pointer_cast<Organization>(reload(child->id())));
    EXPECT_EQ(tab->parentField()->text(), QStringLiteral("Acme"));
    QTest::mouseClick(tab->parentField(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return shownPage() != nullptr; }));
    RecordViewPage* page = shownPage();
    QSignalSpy pageLoaded(page->content(), &RecordLoadView::loaded);
    EXPECT_TRUE(!page->content()->isLoading() || pageLoaded.wait(10000));
    ASSERT_NE(page->content()->card(), nullptr);
    EXPECT_EQ(page->content()->card()->record()->id(), parent->id());
    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return shownPage() == nullptr; }));

    QTest::mouseClick(tab->clearParentButton(), Qt::LeftButton);
    EXPECT_TRUE(tab->parentField()->text().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return parentLinks(reload(child->id())).isEmpty(); }));
    // Of the two links, the ParentOrg one is gone and the plain one to the other organization
    // remains.
    EXPECT_EQ(reload(child->id())->links().size(), 1);
    // And the former parent no longer lists it.
    EXPECT_THAT(childTitles(open(parent)), IsEmpty());
}

TEST_F(OrgViewTest, AParentGoneFromTheIndexIsSaidSoAndTheRestLoads)
{
    const auto organization = seed<Organization>(kDay, QStringLiteral("Acme"));
    // Created but never stored, so its id is valid while no record can be found for it.
    const auto gone = std::make_shared<Organization>();
    linkTo(organization, gone, LinkTag::ParentOrg);
    const auto child = seed<Organization>(kDay, QStringLiteral("Acme Labs"));
    linkTo(child, organization, LinkTag::ParentOrg);

    OrganizationTab* tab = open(organization);
    EXPECT_EQ(tab->parentField()->text(), QStringLiteral("(missing record)"));
    EXPECT_THAT(childTitles(tab), ElementsAre("Acme Labs"));
    QTest::mouseClick(tab->parentField(), Qt::LeftButton);
    ASSERT_TRUE(settle());
    EXPECT_EQ(shownPage(), nullptr);
}

TEST_F(OrgViewTest, AParentThatIsAlreadyAChildIsRefusedWithAMessage)
{
    const auto acme = seed<Organization>(kDay, QStringLiteral("Acme"));
    const auto northwind = seed<Organization>(kDay, QStringLiteral("Northwind"));
    // Northwind's parent is already Acme, so making Northwind the parent of Acme would close a
    // loop of two.
    linkTo(northwind, acme, LinkTag::ParentOrg);
    const QString before = reload(acme->id())->toJson();

    OrganizationTab* tab = open(acme);
    // pickParent is not used here because it waits for the parent text to change, and a refused
    // choice leaves it empty.
    chooseFirstPickerHit(QStringLiteral("org"), QStringLiteral("north"));
    QTest::mouseClick(tab->searchParentButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] {
        auto* message = tab->window()->findChild<Snackbar*>();
        return message && message->text() == QStringLiteral("Northwind is already a child of Acme");
    }));
    EXPECT_TRUE(tab->parentField()->text().isEmpty());
    EXPECT_TRUE(acme->links().isEmpty());
    // Gives a write that should not happen time to reach the store before the whole record is
    // compared with its earlier JSON.
    ASSERT_TRUE(settle());
    EXPECT_EQ(reload(acme->id())->toJson(), before);
}

TEST_F(OrgViewTest, TheDescriptionGoesThroughTheSetterAndMembersUseTheSharedList)
{
    const auto organization = seed<Organization>(kDay, QStringLiteral("Acme"));
    OrganizationTab* tab = open(organization);
    EXPECT_EQ(tab->membersList()->kind().tag, LinkTag::Member);
    EXPECT_EQ(tab->membersList()->kind().loggerName, QStringLiteral("OrgView"));

    // The watch must exist before the click, or the save it causes could be missed.
    SaveWatch saves(organization);
    // A scrolling text widget takes mouse events on its viewport, so the click is sent there.
    QTest::mouseClick(tab->descriptionField()->viewport(), Qt::LeftButton);
    ASSERT_TRUE(saves.waitFor(1)) << "a click alone writes the description";
    QTest::keyClicks(tab->descriptionField(), QStringLiteral("Makes anvils"));
    EXPECT_TRUE(waitUntil([&] {
        const auto stored = std::static_pointer_cast<Organization>(reload(organization->id()));
        return stored && stored->description() == QStringLiteral("Makes anvils");
    }));
    const QFontMetrics metrics(tab->descriptionField()->font());
    // The two bounds place the height limit at 17 lines or a fraction more. With a line spacing of
    // 16 pixels it must be at least 272 and below 288.
    EXPECT_LT(tab->descriptionField()->maximumHeight(), 18 * metrics.lineSpacing());
    EXPECT_GE(tab->descriptionField()->maximumHeight(), 17 * metrics.lineSpacing());
}
