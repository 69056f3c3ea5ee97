/*
 * Stores four people and a small tree of organizations, then saves the people page and one
 * organization card for each of two themes. The tree is made of links that run from a child to its
 * parent and from an organization to its members. Records are stored before any window opens, and
 * each round builds its own main screen and card from them.
 */
#include "core/app/app_state.h"
#include "core/app/app_themes.h"
#include "core/records/org_record.h"
#include "core/records/person_record.h"
#include "ui/frames/people_frame.h"
#include "ui/frames/record_list.h"
#include "ui/screenshot_test.h"
#include "ui/shell/main_screen.h"
#include "ui/theme/theme_style.h"
#include "ui/views/org_view.h"
#include "ui/views/organization_tab.h"

#include <QDir>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

namespace {

const QDate kDay(2024, 3, 1);

// Writes pictures of the people page with a selected group and of an organization with its
// parent, children and members, in "blue" and "dark", into the directory named by
// ORLYTH_SCREENSHOT_DIR; skipped without it.
class PeopleOrgScreenshots : public ScreenshotTest
{
protected:
    // Both names are set under suppressUpdates, and the flag comes down only after storeNow(), so
    // the record is first stored complete.
    static std::shared_ptr<Person> person(const QString& first, const QString& last)
    {
        auto record = std::make_shared<Person>();
        record->suppressUpdates = true;
        record->setFirstName(first);
        record->setLastName(last);
        storeNow(record);
        record->suppressUpdates = false;
        return record;
    }

    // Writes the link on the owner alone, as the target's id and type plus one tag; the target
    // record is not touched. The owner is stored again on each call, with whatever else was
    // changed on it before.
    static void link(const KSRecordPtr& owner, const KSRecordPtr& target, const QString& tag)
    {
        auto item = std::make_shared<KSRecordLink>();
        item->_recordId = target->id();
        item->_recordType = target->type();
        item->addTag(tag);
        owner->suppressUpdates = true;
        owner->addLink(item);
        storeNow(owner);
        owner->suppressUpdates = false;
    }
};

} // namespace

TEST_F(PeopleOrgScreenshots, PeoplePageAndOrganizationInBlueAndDark)
{
    const auto wei = person(QStringLiteral("Wei"), QStringLiteral("Zhang"));
    person(QStringLiteral("Ann"), QStringLiteral("Young"));
    person(QStringLiteral("Sam"), QStringLiteral("Yates"));
    const auto mira = person(QStringLiteral("Mira"), QStringLiteral("Holt"));
    const auto parent = seed<Organization>(kDay, QStringLiteral("Acme Holdings"));
    const auto organization = seed<Organization>(kDay, QStringLiteral("Acme Labs"));
    const auto child = seed<Organization>(kDay, QStringLiteral("Acme Labs Berlin"));
    const auto other = seed<Organization>(kDay, QStringLiteral("Acme Labs Tokyo"));
    // The description is not stored here. The first link() call below stores it along with the
    // link and then lowers the flag, so the description has to be set before that call.
    organization->suppressUpdates = true;
    organization->setDescription(QStringLiteral("Research and prototypes for the anvil line."));
    link(organization, parent, LinkTag::ParentOrg);
    link(organization, mira, LinkTag::Member);
    link(organization, wei, LinkTag::Member);
    // Children name their parent, so Berlin and Tokyo each carry a ParentOrg link to Acme Labs,
    // and nothing is added to Acme Labs itself.
    link(child, organization, LinkTag::ParentOrg);
    link(other, organization, LinkTag::ParentOrg);
    AppState::instance().setExpandedStatus(wei->id(), true);

    for (const QString& theme : { QStringLiteral("blue"), QStringLiteral("dark") }) {
        applyTheme(*findTheme(theme));
        QWidget root;
        root.resize(1400, 900);
        // The screen and the layout belong to root through Qt parenting and go with it at the end
        // of the round.
        auto* screen = new MainScreen(&root);
        auto* layout = new QVBoxLayout(&root);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(screen);
        root.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));

        screen->_onItemTapped(2);
        auto* people = qobject_cast<PeopleFrame*>(screen->currentPage());
        ASSERT_NE(people, nullptr);
        QSignalSpy shown(people, &LetterGroupFrame::groupShown);
        // Groups count from 0, and 8 is "YZ". Zhang, Young and Yates fall into it by last name,
        // while Holt does not. The spy is created before the selection so that the signal cannot
        // be missed.
        people->selectGroup(8);
        ASSERT_TRUE(shown.wait(10000));
        save(root, QStringLiteral("people_page_") + theme);

        OrgView card(organization, true);
        card.resize(1100, card.height());
        card.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
        auto* tabs = qobject_cast<QTabWidget*>(card.body());
        ASSERT_NE(tabs, nullptr);
        // No tab is selected here, so the card has to open on its OrganizationTab; with another
        // tab in front the cast gives null and the test stops.
        auto* tab = qobject_cast<OrganizationTab*>(tabs->currentWidget());
        ASSERT_NE(tab, nullptr);
        // Polls a counter instead of waiting for a signal, so a reading that finished before this
        // line counts as well.
        ASSERT_TRUE(waitUntil([&] { return tab->readCount() > 0; }));
        save(card, QStringLiteral("organization_") + theme);
    }
}
