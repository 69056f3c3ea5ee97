#pragma once

#include <QList>
#include <QString>

#include <memory>

class QWidget;
struct SearchLastQuery;

// A destination of the main screen's navigation rail.
struct RailDestination
{
    QString label;
    QString ligature;
    QString pageTitle;
};

// In rail order: Journal, Search, People, Orgs, Tasks, Projects, Agenda.
const QList<RailDestination>& railDestinations();

// What the pages keep between visits; the main screen holds it for as long as it lives.
struct PageElements
{
    PageElements();

    std::shared_ptr<SearchLastQuery> searchLastQuery;
};

// A new page for that rail index (0 to 6), owned by parent; null for any other index.
QWidget* createPage(int railIndex, const PageElements& elements, QWidget* parent);
