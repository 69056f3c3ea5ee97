#pragma once

#include <QList>
#include <QString>

class QWidget;

// A destination of the main screen's navigation rail.
struct RailDestination
{
    QString label;
    QString ligature;
    QString pageTitle;
};

// In rail order: Journal, Search, People, Orgs, Tasks, Projects.
const QList<RailDestination>& railDestinations();

// A new page for that rail index (0 to 5), owned by parent; null for any other index.
QWidget* createPage(int railIndex, QWidget* parent);
