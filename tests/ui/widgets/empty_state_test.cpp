/*
 * Opens record lists from the journal, tasks, projects, people, organizations, links and search,
 * and checks the sentence each shows when empty. A table of cases supplies a name, the expected
 * sentence and a function that seeds data and opens the list, and one parameterized test runs
 * every case empty and then filled. The opening functions hand back an OpenList, which keeps the
 * widget alive while the test looks at its sentence. Data has to be seeded before the widget is
 * made, since the lists read it when they open. Two further tests cover changes to a list that is
 * already open.
 */
#include "core/records/meeting_record.h"
#include "core/records/note_record.h"
#include "core/records/org_record.h"
#include "core/records/project_record.h"
#include "core/records/task_record.h"
#include "ui/frames/journal_frame.h"
#include "ui/frames/orgs_frame.h"
#include "ui/frames/people_frame.h"
#include "ui/frames/project_frame.h"
#include "ui/frames/record_list.h"
#include "ui/frames/tasks_frame.h"
#include "ui/record_set_fixture.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/views/embedded_items_view.h"
#include "ui/widgets/views/linked_records_view.h"
#include "ui/widgets/views/links_view.h"
#include "ui/widgets/views/search_result_list.h"

#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <cctype>
#include <type_traits>
#include <functional>
#include <memory>

namespace {

// The day the cases seed their records on. The journal case opens its frame without choosing a
// day, so the clock in EmptyStateTest is set to the same one.
const QDate kDay(2024, 3, 1);

// A list on screen after its first reading, and the sentence it shows when empty.
struct OpenList
{
    // Owns the widget that emptyState reaches through a raw pointer, so emptyState may be called
    // only while this OpenList still holds it.
    std::unique_ptr<QWidget> widget;
    std::function<EmptyState*()> emptyState;
};

// The spy is made before show(), so a reading that ends inside show() is already counted and the
// wait of up to ten seconds is skipped. Callers spell out Widget, because a lambda cannot be
// deduced into a std::function parameter.
template<typename Widget, typename Signal>
OpenList shownAfter(std::unique_ptr<Widget> widget, Signal shown, std::function<EmptyState*(Widget&)> emptyState)
{
    QSignalSpy spy(widget.get(), shown);
    widget->resize(900, 600);
    widget->show();
    EXPECT_TRUE(spy.count() > 0 || spy.wait(10000));
    // Taken before the move, which empties `widget`. The object itself stays where it is on the
    // heap, so the pointer remains good inside the returned OpenList.
    Widget* held = widget.get();
    return { std::move(widget), [held, emptyState] { return emptyState(*held); } };
}

// The signal that marks the first reading depends on the frame's base class, so the choice is made
// at compile time. A frame that is not a LetterGroupFrame has to offer CompletedListFrame's
// listShown, or the other branch does not compile.
template<typename Frame> OpenList frameList(std::unique_ptr<Frame> frame)
{
    if constexpr (std::is_base_of_v<LetterGroupFrame, Frame>)
        return shownAfter<Frame>(std::move(frame), &LetterGroupFrame::groupShown,
                                 [](Frame& shown) { return shown.recordList()->emptyState(); });
    else
        return shownAfter<Frame>(std::move(frame), &CompletedListFrame::listShown,
                                 [](Frame& shown) { return shown.recordList()->emptyState(); });
}

// An empty list is read before its constructor returns, so its reading is waited for by what it shows.
OpenList linkedList(KSRecordPtr owner, LinkedRecordsKind kind)
{
    auto view = std::make_unique<LinkedRecordsView>(std::move(owner), std::move(kind));
    view->resize(900, 600);
    view->show();
    LinkedRecordsView* held = view.get();
    // A view without a task list shows people, so the rows are counted there instead.
    const auto rows = [held] {
        return held->taskList() ? held->taskList()->count() : static_cast<int>(held->shownPeople().size());
    };
    // Either outcome ends the wait: a row for a filled list, the sentence for an empty one.
    // Waiting for rows alone would time out on each empty case.
    EXPECT_TRUE(waitUntil([&] { return rows() > 0 || held->emptyState()->isVisible(); }));
    return { std::move(view), [held] { return held->emptyState(); } };
}

struct EmptyCase
{
    // Also becomes the test's name once other characters are replaced, so it must stay unique
    // after that.
    const char* list;
    QString sentence;
    // Opens the list, with one entry in it when `filled`.
    std::function<OpenList(bool filled)> open;
};

class EmptyStateTest : public RecordSetTest, public ::testing::WithParamInterface<EmptyCase>
{
protected:
    void SetUp() override
    {
        RecordSetTest::SetUp();
        setClockTo(kDay);
    }
};

// Takes no case and leaves the clock as the base fixture sets it.
class EmptyListTest : public RecordSetTest
{
};

} // namespace

// Reaches the fixture's seeding helpers for the case table.
class EmptyCases : public RecordSetTest
{
public:
    static std::shared_ptr<Meeting> meeting() { return seed<Meeting>(kDay, QStringLiteral("Weekly")); }
    static std::shared_ptr<Project> project() { return seed<Project>(kDay, QStringLiteral("Roof")); }

    // Runs while the tests are being registered, before any SetUp. Seeding therefore belongs
    // inside the functions, which run in the test body, and never in the table itself.
    static std::vector<EmptyCase> all()
    {
        return {
            { "journal day", QStringLiteral("No records on this day. Press + to add one."),
              [](bool filled) {
                  if (filled)
                      seed<Note>(kDay, QStringLiteral("Minutes"));
                  return shownAfter<JournalFrame>(std::make_unique<JournalFrame>(), &JournalFrame::dayShown,
                                                  [](JournalFrame& frame) {
                                                      // The frame's list is looked up among its children,
                                                      // so this takes the first RecordList found.
                                                      return frame.findChild<RecordList*>()->emptyState();
                                                  });
              } },
            { "open tasks", QStringLiteral("No open tasks."),
              [](bool filled) {
                  if (filled)
                      seed<Task>(kDay, QStringLiteral("Call back"));
                  return frameList(std::make_unique<TasksFrame>());
              } },
            { "open projects", QStringLiteral("No open projects."),
              [](bool filled) {
                  if (filled)
                      project();
                  return frameList(std::make_unique<ProjectFrame>());
              } },
            { "people under ABC", QStringLiteral("Nobody under ABC."),
              [](bool filled) {
                  // Someone under another letter does not fill the group.
                  seedPerson(QStringLiteral("Zoe"), QStringLiteral("Young"));
                  if (filled)
                      seedPerson(QStringLiteral("Ann"), QStringLiteral("Archer"));
                  return frameList(std::make_unique<PeopleFrame>());
              } },
            { "organizations under ABC", QStringLiteral("No organizations under ABC."),
              [](bool filled) {
                  // The name has to begin with A, B or C to land in the group the sentence speaks
                  // of.
                  if (filled)
                      seed<Organization>(kDay, QStringLiteral("Acme"));
                  return frameList(std::make_unique<OrgsFrame>());
              } },
            { "attendees", QStringLiteral("No attendees yet. Press Add to add one."),
              [](bool filled) {
                  const auto owner = meeting();
                  // The link is stored before linkedList builds the view, because the view may
                  // read its links during construction.
                  if (filled)
                      seedLink(owner, seedPerson(QStringLiteral("Ann"), QStringLiteral("Archer")), LinkTag::Attendee);
                  return linkedList(owner, LinkedRecordsKind::attendees());
              } },
            { "members", QStringLiteral("No members yet. Press Add to add one."),
              [](bool filled) {
                  const auto owner = project();
                  if (filled)
                      seedLink(owner, seedPerson(QStringLiteral("Ann"), QStringLiteral("Archer")), LinkTag::Member);
                  return linkedList(owner, LinkedRecordsKind::members(QStringLiteral("ProjectView")));
              } },
            { "project tasks", QStringLiteral("No tasks yet. Press Add to add one."),
              [](bool filled) {
                  const auto owner = project();
                  if (filled)
                      seedLink(owner, seed<Task>(kDay, QStringLiteral("Tiles")), LinkTag::ProjectTask);
                  return linkedList(owner, LinkedRecordsKind::projectTasks());
              } },
            { "action items", QStringLiteral("No items yet. Press + to add one."),
              [](bool filled) {
                  const auto owner = meeting();
                  if (filled) {
                      ActionItem item;
                      item.actionName = QStringLiteral("Send notes");
                      // The flag is up only while the item is set. Nothing is stored here: the
                      // view is given this same owner object and finds the item on it.
                      owner->suppressUpdates = true;
                      owner->setActionItems({ item });
                      owner->suppressUpdates = false;
                  }
                  auto* view = EmbeddedItemsView::forList(owner, QStringLiteral("Action Items"), &Meeting::actionItems,
                                                          &Meeting::setActionItems);
                  view->resize(900, 600);
                  view->show();
                  // The raw pointer from forList gets its owner here. There is no wait, so the
                  // view must have settled on rows or sentence by the time show() returns.
                  return OpenList { std::unique_ptr<QWidget>(view), [view] { return view->emptyState(); } };
              } },
            { "links", QStringLiteral("No links yet. Press Add to link a record."),
              [](bool filled) {
                  const auto owner = seed<Note>(kDay, QStringLiteral("Source"));
                  if (filled)
                      seedLink(owner, seed<Note>(kDay, QStringLiteral("Target")), LinkTag::Link);
                  return shownAfter<LinksView>(std::make_unique<LinksView>(owner), &LinksView::linksShown,
                                               [](LinksView& view) { return view.emptyState(); });
              } },
            { "search results", QStringLiteral("No results for “xyz”."),
              [](bool filled) {
                  auto list = std::make_unique<SearchResultList>();
                  list->resize(900, 600);
                  list->show();
                  // The blanks around the query are deliberate: the sentence must quote “xyz”
                  // without them.
                  list->setQuery(QStringLiteral(" xyz "));
                  QList<SearchRecord> results;
                  if (filled)
                      results.append({ QStringLiteral("id"), QStringLiteral("xyz notes"), RecordKind::Note });
                  // Set even when empty, so that the list has had an answer to its query before
                  // the sentence is checked.
                  list->setResults(results);
                  SearchResultList* held = list.get();
                  return OpenList { std::move(list), [held] { return held->emptyState(); } };
              } },
        };
    }
};

// The empty list comes first because nothing is taken out of the record set between the two
// openings. The inner block closes it before the filled one is seeded, so two lists are never open
// together.
TEST_P(EmptyStateTest, AnEmptyListSaysSoAndAFilledOneDoesNot)
{
    const EmptyCase& c = GetParam();
    {
        const OpenList empty = c.open(false);
        ASSERT_NE(empty.emptyState(), nullptr);
        EXPECT_TRUE(empty.emptyState()->isVisible());
        EXPECT_EQ(empty.emptyState()->text(), c.sentence);
        // Within the list's area, below its top and readable at its width.
        EXPECT_GT(empty.emptyState()->height(), 0);
        // QRect::right() is left + width - 1, so a sentence spanning a 900 pixel parent from its
        // left edge gives 899 and passes.
        EXPECT_LE(empty.emptyState()->geometry().right(), empty.emptyState()->parentWidget()->width());
    }
    const OpenList filled = c.open(true);
    ASSERT_NE(filled.emptyState(), nullptr);
    // A filled list keeps its EmptyState widget and hides it, which is why the pointer is checked
    // for null first.
    EXPECT_FALSE(filled.emptyState()->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Lists, EmptyStateTest, ::testing::ValuesIn(EmptyCases::all()),
                         [](const ::testing::TestParamInfo<EmptyCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in a name,
                             // so "people under ABC" becomes "people_under_ABC".
                             std::string name = info.param.list;
                             for (char& c : name) {
                                 // std::isalnum is undefined for negative values, which a plain
                                 // char can hold.
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             }
                             return name;
                         });

TEST_F(EmptyListTest, ARecordAddedInPlaceTakesTheSentencesPlace)
{
    OpenList page = frameList(std::make_unique<TasksFrame>());
    ASSERT_TRUE(page.emptyState()->isVisible());
    // The cast holds because frameList was given a TasksFrame just above and passes the same
    // object through.
    auto* frame = static_cast<TasksFrame*>(page.widget.get());
    QTest::mouseClick(frame->addButton(), Qt::LeftButton);
    // Checked with no wait: the new row must be there when the click returns, not after another
    // reading.
    EXPECT_EQ(frame->recordList()->count(), 1);
    EXPECT_FALSE(page.emptyState()->isVisible());
}

TEST_F(EmptyListTest, SearchResultsSayNothingBeforeASearch)
{
    SearchResultList list;
    list.show();
    // Empty results without a query must not be reported as a failed search.
    list.setResults({});
    EXPECT_FALSE(list.emptyState()->isVisible());
    // No new results follow, so the query alone has to bring up the sentence for the empty results
    // already held.
    list.setQuery(QStringLiteral("roof"));
    EXPECT_TRUE(list.emptyState()->isVisible());
    EXPECT_EQ(list.emptyState()->text(), QStringLiteral("No results for “roof”."));
    // A query of blanks counts as no search, so the sentence goes away again.
    list.setQuery(QStringLiteral("  "));
    EXPECT_FALSE(list.emptyState()->isVisible());
}
