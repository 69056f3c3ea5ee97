/*
 * Lists the destinations of the navigation rail and makes the page widget that belongs to each. A
 * rail index is a position in railDestinations(), and createPage() branches on that same number,
 * so the list and the branches have to change together. PageElements carries what one search page
 * leaves for the next, because createPage() builds a fresh widget at each call.
 */
#include "ui/shell/pages.h"

#include "ui/frames/agenda_frame.h"
#include "ui/frames/journal_frame.h"
#include "ui/frames/orgs_frame.h"
#include "ui/frames/people_frame.h"
#include "ui/frames/project_frame.h"
#include "ui/frames/search_frame.h"
#include "ui/frames/tasks_frame.h"
#include "ui/frames/titled_page.h"

const QList<RailDestination>& railDestinations()
{
    static const QList<RailDestination> destinations = {
        { QStringLiteral("Journal"), QStringLiteral("book"), QStringLiteral("Journal") },
        { QStringLiteral("Search"), QStringLiteral("search"), QStringLiteral("Search") },
        { QStringLiteral("People"), QStringLiteral("group"), QStringLiteral("People") },
        { QStringLiteral("Orgs"), QStringLiteral("business"), QStringLiteral("Organizations") },
        { QStringLiteral("Tasks"), QStringLiteral("task"), QStringLiteral("Tasks") },
        { QStringLiteral("Projects"), QStringLiteral("work"), QStringLiteral("Projects") },
        { QStringLiteral("Agenda"), QStringLiteral("event"), QStringLiteral("Agenda") },
    };
    return destinations;
}

PageElements::PageElements()
    : searchLastQuery(std::make_shared<SearchLastQuery>())
{ }

QWidget* createPage(int railIndex, const PageElements& elements, QWidget* parent)
{
    const auto& destinations = railDestinations();
    // Tested against the list itself, so -1 and 7 give null and the lookup in the last line stays
    // in range.
    if (railIndex < 0 || railIndex >= destinations.size())
        return nullptr;
    if (railIndex == 0)
        return new JournalFrame(parent);
    if (railIndex == 1)
        return new SearchFrame(elements.searchLastQuery, parent);
    if (railIndex == 2)
        return new PeopleFrame(parent);
    if (railIndex == 3)
        return new OrgsFrame(parent);
    if (railIndex == 4)
        return new TasksFrame(parent);
    if (railIndex == 5)
        return new ProjectFrame(parent);
    if (railIndex == 6)
        return new AgendaFrame(parent);
    // A destination listed without a branch of its own gets a plain page under its title.
    return new TitledPage(destinations[railIndex].pageTitle, parent);
}
