#pragma once

#include <QString>

// A title search hit.
struct SearchRecord
{
    QString id;
    QString title;
    QString type;

    bool operator==(const SearchRecord&) const = default;
};
