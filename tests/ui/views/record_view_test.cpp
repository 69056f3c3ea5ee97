/*
 * Drives record cards with simulated mouse clicks and key presses and checks what they show
 * against what the record holds. A typed title goes from the card's editor into the record and
 * then, after a delay, to the store, which SaveWatch lets a test wait for. In the other direction
 * a change of the record reaches the card through its listeners. Tests that only need a record to
 * look at set suppressUpdates before changing it. The last tests cover the looks of a card: long
 * titles, stripes under different themes and the notice about unreadable characters.
 */
#include "core/app/app_state.h"
#include "core/records/meeting_record.h"
#include "core/records/note_record.h"
#include "core/records/org_record.h"
#include "core/records/person_record.h"
#include "core/records/project_record.h"
#include "core/records/task_record.h"
#include "core/store/store.h"
#include "support/settle.h"
#include "core/app/app_themes.h"
#include "ui/record_set_fixture.h"
#include "ui/theme/theme_style.h"
#include "ui/views/record_info.h"
#include "ui/views/record_view.h"
#include "ui/views/record_view_factory.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/snackbar.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <qcoro/qcorotask.h>

#include <memory>

namespace {

// The card has no parent, so the caller owns it. It is made the active window because key presses
// and focus checks depend on that. Only the width is set; the height stays the one the card chose
// for its open or closed state.
std::unique_ptr<RecordView> shownCard(const KSRecordPtr& record, bool expanded)
{
    std::unique_ptr<RecordView> card(createRecordView(record, expanded));
    card->resize(800, card->height());
    card->show();
    QApplication::setActiveWindow(card.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(card.get()));
    return card;
}

QLabel* titleLabel(RecordView& card)
{
    return card.findChild<QLabel*>(QStringLiteral("recordTitle"));
}

QLineEdit* titleEdit(RecordView& card)
{
    return card.findChild<QLineEdit*>(QStringLiteral("recordTitleEdit"));
}

void clickButton(RecordView& card, const char* name)
{
    QTest::mouseClick(card.findChild<QToolButton*>(QString::fromLatin1(name)), Qt::LeftButton);
}

// Types into whatever the editor opens with and commits with Enter, so an empty text commits the
// editor's starting content. A failed ASSERT only leaves this helper, and the calling test goes
// on.
void typeTitle(RecordView& card, const QString& text)
{
    QTest::mouseClick(titleLabel(card), Qt::LeftButton);
    ASSERT_TRUE(card.isEditingTitle());
    QTest::keyClicks(titleEdit(card), text);
    QTest::keyClick(titleEdit(card), Qt::Key_Return);
}

// The label serves three checks: the card's look, the title a new record shows and the name of the
// test case.
struct KindCase
{
    QString kind;
    QString label;
};

class RecordViewTitleTest : public RecordSetTest, public ::testing::WithParamInterface<KindCase>
{
};

} // namespace

TEST_P(RecordViewTitleTest, DefaultTitleIsClearedForEditingAndTheTypedTitleReachesTheRecord)
{
    const KSRecordPtr record = KSRecord::newRecord(GetParam().kind);
    SaveWatch saves(record);
    auto card = shownCard(record, false);
    EXPECT_EQ(card->look().label, GetParam().label);
    EXPECT_EQ(titleLabel(*card)->text(), GetParam().label);

    QTest::mouseClick(titleLabel(*card), Qt::LeftButton);
    ASSERT_TRUE(card->isEditingTitle());
    EXPECT_TRUE(titleEdit(*card)->isVisible());
    EXPECT_TRUE(titleEdit(*card)->hasFocus());
    // A title equal to the kind's label is treated as a placeholder, so the editor opens empty and
    // the user need not delete it first.
    EXPECT_EQ(titleEdit(*card)->text(), QString());

    QTest::keyClicks(titleEdit(*card), QStringLiteral("Quarterly plan"));
    QTest::keyClick(titleEdit(*card), Qt::Key_Return);
    EXPECT_FALSE(card->isEditingTitle());
    EXPECT_EQ(record->title(), QStringLiteral("Quarterly plan"));
    EXPECT_EQ(titleLabel(*card)->text(), QStringLiteral("Quarterly plan"));

    // Editing starts from the shown title; a title set back to the kind label is cleared again.
    QTest::mouseClick(titleLabel(*card), Qt::LeftButton);
    EXPECT_EQ(titleEdit(*card)->text(), QStringLiteral("Quarterly plan"));
    // The editor now holds "Quarterly plan", so it is emptied before the label is typed. Otherwise
    // the result would depend on where the cursor or selection is.
    titleEdit(*card)->clear();
    QTest::keyClicks(titleEdit(*card), GetParam().label);
    QTest::keyClick(titleEdit(*card), Qt::Key_Return);
    EXPECT_EQ(record->title(), GetParam().label);
    QTest::mouseClick(titleLabel(*card), Qt::LeftButton);
    EXPECT_EQ(titleEdit(*card)->text(), QString());
    // The editor is empty at this point. Escape has to drop that content rather than commit it, so
    // the record keeps its label as title.
    QTest::keyClick(titleEdit(*card), Qt::Key_Escape);
    EXPECT_FALSE(card->isEditingTitle());
    EXPECT_EQ(record->title(), GetParam().label);

    EXPECT_TRUE(saves.waitFor(1));
}

// The label becomes part of the test's name, for which GoogleTest accepts only letters, digits and
// underscores. Person is absent because its title cannot be edited on the card.
INSTANTIATE_TEST_SUITE_P(EditableKinds, RecordViewTitleTest,
                         ::testing::Values(KindCase { RecordKind::Note, QStringLiteral("Note") },
                                           KindCase { RecordKind::Task, QStringLiteral("Task") },
                                           KindCase { RecordKind::Meeting, QStringLiteral("Meeting") },
                                           KindCase { RecordKind::Project, QStringLiteral("Project") },
                                           KindCase { RecordKind::Org, QStringLiteral("Organization") }),
                         [](const auto& info) { return info.param.label.toStdString(); });

class RecordViewTest : public RecordSetTest
{
};

TEST_F(RecordViewTest, PersonTitleIsNotEditable)
{
    // A person's title is put together from the names, last name first, which gives "Smith, Ann".
    auto person = std::make_shared<Person>();
    person->setFirstName(QStringLiteral("Ann"));
    person->setLastName(QStringLiteral("Smith"));
    SaveWatch saves(person);
    auto card = shownCard(person, false);
    EXPECT_EQ(card->look().label, QStringLiteral("Person"));
    EXPECT_EQ(titleLabel(*card)->text(), QStringLiteral("Smith, Ann"));

    // Both ways of starting an edit are tried, the click and the F2 key.
    QTest::mouseClick(titleLabel(*card), Qt::LeftButton);
    QTest::keyClick(titleLabel(*card), Qt::Key_F2);
    EXPECT_FALSE(card->isEditingTitle());
    const QLineEdit* edit = titleEdit(*card);
    // A card may either have no title editor at all or keep it hidden.
    EXPECT_TRUE(edit == nullptr || !edit->isVisible());
    EXPECT_TRUE(saves.waitFor(1));
    // The title is compared again after the save, so the save must not change it either.
    EXPECT_EQ(person->title(), QStringLiteral("Smith, Ann"));
}

TEST_F(RecordViewTest, AnEmptiedTitleIsNeverShownEmpty)
{
    // A new task shows its kind's label, so its editor opens empty, and pressing Enter without
    // typing commits an empty title.
    auto task = std::make_shared<Task>();
    SaveWatch saves(task);
    auto card = shownCard(task, true);

    // Never named: "Untitled", as stored, and typing replaces it.
    typeTitle(*card, QString());
    EXPECT_EQ(task->title(), QStringLiteral("Untitled"));
    EXPECT_EQ(titleLabel(*card)->text(), QStringLiteral("Untitled"));
    QTest::mouseClick(titleLabel(*card), Qt::LeftButton);
    // Unlike the kind's label, "Untitled" is put into the editor, but selected. Typing then gives
    // "Plan" and not "UntitledPlan".
    EXPECT_EQ(titleEdit(*card)->selectedText(), QStringLiteral("Untitled"));
    QTest::keyClicks(titleEdit(*card), QStringLiteral("Plan"));
    QTest::keyClick(titleEdit(*card), Qt::Key_Return);
    EXPECT_EQ(task->title(), QStringLiteral("Plan"));

    // Named: emptying it keeps the name and says why.
    QTest::mouseClick(titleLabel(*card), Qt::LeftButton);
    titleEdit(*card)->clear();
    // A title of nothing but spaces counts as empty.
    QTest::keyClicks(titleEdit(*card), QStringLiteral("   "));
    QTest::keyClick(titleEdit(*card), Qt::Key_Return);
    EXPECT_EQ(task->title(), QStringLiteral("Plan"));
    EXPECT_EQ(titleLabel(*card)->text(), QStringLiteral("Plan"));
    auto* hint = card->findChild<Snackbar*>();
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->text(), QStringLiteral("A title cannot be empty: \"Plan\" is kept"));

    ASSERT_TRUE(saves.waitFor(1));
    // The label and the index are checked after the save, so that the kept name is shown to be the
    // stored one too.
    EXPECT_EQ(titleLabel(*card)->text(), QStringLiteral("Plan"));
    EXPECT_EQ(QCoro::waitFor(AppState::instance().store()->getIndexRecord(task->id()))->title(),
              QStringLiteral("Plan"));
}

TEST_F(RecordViewTest, KindIconSwitchesBetweenInfoAndContentAndExpandButtonCollapses)
{
    auto note = std::make_shared<Note>();
    auto card = shownCard(note, false);
    // A closed card has no body widget at all, which is why body() is null here and again after
    // collapsing.
    EXPECT_EQ(card->height(), RecordView::kCollapsedHeight);
    EXPECT_EQ(card->body(), nullptr);
    const auto* kindButton = card->findChild<QToolButton*>(QStringLiteral("recordInfoButton"));
    EXPECT_EQ(kindButton->toolTip(), QStringLiteral("Record menu"));
    ASSERT_EQ(kindButton->menu(), card->kindMenu());
    QStringList entries;
    for (const QAction* action : card->kindMenu()->actions())
        entries.append(action->text());
    EXPECT_EQ(entries, (QStringList { QStringLiteral("Record Info"), QStringLiteral("Archive"), QStringLiteral("Export…") }));
    QAction* info = card->findChild<QAction*>(QStringLiteral("recordInfoAction"));

    // Choosing the info entry on a closed card opens it with the info panel as its body.
    info->trigger();
    EXPECT_TRUE(card->expanded());
    EXPECT_EQ(card->height(), RecordView::kExpandedHeight);
    EXPECT_NE(qobject_cast<RecordInfo*>(card->body()), nullptr);

    // Choosing it again swaps the panel for the record's own content and leaves the card open.
    info->trigger();
    EXPECT_TRUE(card->expanded());
    // qobject_cast gives null for a null body as well, so the body has to be known to exist before
    // the next check means anything.
    ASSERT_NE(card->body(), nullptr);
    EXPECT_EQ(qobject_cast<RecordInfo*>(card->body()), nullptr);
    EXPECT_TRUE(card->body()->inherits("QTabWidget")) << "the note's tabs";

    clickButton(*card, "expandButton");
    EXPECT_FALSE(card->expanded());
    EXPECT_EQ(card->height(), RecordView::kCollapsedHeight);
    EXPECT_EQ(card->body(), nullptr);

    // Info was switched off before the card was collapsed, so opening it again brings back the
    // content.
    clickButton(*card, "expandButton");
    EXPECT_TRUE(card->expanded());
    EXPECT_EQ(qobject_cast<RecordInfo*>(card->body()), nullptr);
    EXPECT_NE(card->body(), nullptr);
}

TEST_F(RecordViewTest, RecordSavesUpdateTheTitleAndReachObserversThrottled)
{
    auto note = std::make_shared<Note>();
    auto card = shownCard(note, false);
    QSignalSpy changed(card.get(), &RecordView::changed);

    // With updates suppressed the two notifications below are the only ones, which makes the
    // number of signals predictable.
    note->suppressUpdates = true;
    note->setTitle(QStringLiteral("Renamed elsewhere"));
    note->notifyListeners();
    note->notifyListeners();
    // The title follows the record at once. Only the card's own changed signal is held back.
    EXPECT_EQ(titleLabel(*card)->text(), QStringLiteral("Renamed elsewhere"));

    ASSERT_TRUE(changed.wait(10000));
    // Two notifications in a row are merged into one signal. Waiting for another full delay then
    // shows that no second one was merely late.
    EXPECT_EQ(changed.count(), 1);
    ASSERT_TRUE(settle(RecordView::changeNotifyDelay()));
    EXPECT_EQ(changed.count(), 1);

    // Once the delay has passed, a new notification gets through again and brings the count to 2.
    note->notifyListeners();
    ASSERT_TRUE(changed.wait(10000));
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(RecordViewTest, LongTitlesAreCutToTheCardsWidthAndShownWholeInTheTooltip)
{
    // Sixteen times 25 characters, less the trailing space, gives 399 characters with many places
    // to break. The second title is one word of 300 wide letters with no place to break, so a
    // layout that relies on word breaks would fail on it.
    const QString words = QStringLiteral("Quarterly planning notes ").repeated(16).trimmed();
    const QString oneWord = QString(300, QLatin1Char('W'));
    for (const QString& title : { words, oneWord }) {
        auto note = std::make_shared<Note>();
        note->suppressUpdates = true;
        note->setTitle(title);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        // The window is the card's parent and deletes it at the end of each pass, so a plain
        // pointer is enough.
        RecordView* card = createRecordView(note, false, &window);
        layout->addWidget(card);
        window.resize(600, 200);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        // If the title counted towards the minimum width, the layout would force the window wider
        // than the 600 pixels asked for.
        EXPECT_LE(window.minimumSizeHint().width(), 600);
        EXPECT_LE(card->width(), 600);
        auto* label = qobject_cast<ElidedLabel*>(titleLabel(*card));
        ASSERT_NE(label, nullptr);
        // text() stays the full title and only shownText() is cut, ending in the ellipsis
        // character.
        EXPECT_EQ(label->text(), title);
        EXPECT_EQ(label->toolTip(), title);
        EXPECT_TRUE(label->shownText().endsWith(QChar(0x2026)));
        QToolButton* expand = card->findChild<QToolButton*>(QStringLiteral("expandButton"));
        // The point at x = width() is the button's right edge, translated into window coordinates.
        EXPECT_LE(expand->mapTo(&window, QPoint(expand->width(), 0)).x(), 600)
            << "the expand button is reachable";

        QTest::mouseClick(label, Qt::LeftButton);
        // Editing has to start from the full title. Starting from the cut one would lose the rest
        // on Enter.
        EXPECT_EQ(titleEdit(*card)->text(), title);
    }
}

// Rows take their stripe before their card is first shown: the header must come out as it does
// for a card striped while shown, in each theme, and follow a switch of theme.
TEST_F(RecordViewTest, AHeaderStripedBeforeItIsShownLooksAsOneStripedAfter)
{
    auto note = std::make_shared<Note>();
    note->suppressUpdates = true;
    note->setTitle(QStringLiteral("Quarterly plan"));
    // Only the header frame is rendered, and the images are compared pixel by pixel, so the cards
    // must have the same width and title.
    const auto header = [](RecordView& card) {
        return card.findChild<QFrame*>(QStringLiteral("recordHeader"))->grab().toImage();
    };
    // With beforeShown the card gets the same stripe twice, before and after show(); otherwise it
    // gets it only afterwards. Events are processed at the end so that pending style and layout
    // work is done before the picture is taken.
    const auto striped = [&](int stripe, bool beforeShown) {
        std::unique_ptr<RecordView> card(createRecordView(note, false));
        if (beforeShown)
            card->setStripe(stripe);
        card->resize(800, card->height());
        card->show();
        card->setStripe(stripe);
        QCoreApplication::processEvents();
        return card;
    };
    // Keeps a card from the first theme alive and shown while the second is applied. It is null
    // during the dark pass, filled at its end, and compared in the blue pass.
    std::unique_ptr<RecordView> beforeSwitch;
    for (const char* theme : { "dark", "blue" }) {
        applyTheme(*findTheme(QString::fromLatin1(theme)));
        QCoreApplication::processEvents();
        for (int stripe : { 1, 2 }) {
            auto early = striped(stripe, true);
            auto late = striped(stripe, false);
            EXPECT_EQ(header(*early), header(*late)) << theme << " stripe " << stripe;
            // The kept card has stripe 1, so it can only be compared with the fresh card of that
            // stripe.
            if (stripe == 1 && beforeSwitch) {
                EXPECT_EQ(header(*beforeSwitch), header(*early)) << "a shown card follows the theme";
            }
        }
        if (!beforeSwitch)
            beforeSwitch = striped(1, true);
    }
}

// The notice stays while the record still holds characters that could not be read, open or closed,
// and the card makes room for it.
TEST_F(RecordViewTest, UnreadableCharactersAreAnnouncedOnTheCardUntilSaved)
{
    const KSRecordPtr record = KSRecord::newRecord(QStringLiteral("note"));
    record->suppressUpdates = true;
    for (const bool expanded : { false, true }) {
        SCOPED_TRACE(expanded ? "open" : "closed");
        // Both passes share one record, so each starts by clearing the flag.
        record->setHasUnreadableCharacters(false);
        auto card = shownCard(record, expanded);
        auto* notice = card->findChild<QLabel*>(QStringLiteral("unreadableCharactersNotice"));
        ASSERT_TRUE(notice);
        EXPECT_FALSE(notice->isVisible());
        // The height is measured per pass because an open card is taller than a closed one.
        // Clearing the flag has to bring back exactly this height.
        const int plainHeight = card->height();

        record->setHasUnreadableCharacters(true);
        // No events are processed in between: the card reacts within the setter call, although
        // updates are suppressed.
        EXPECT_TRUE(notice->isVisible());
        EXPECT_EQ(notice->text(), QStringLiteral("This record contains characters that could not be read; saving "
                                                 "will replace them with \uFFFD"));
        EXPECT_GT(card->height(), plainHeight);

        record->setHasUnreadableCharacters(false);
        EXPECT_FALSE(notice->isVisible());
        EXPECT_EQ(card->height(), plainHeight);
    }
}
