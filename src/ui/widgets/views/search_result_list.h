#pragma once

#include "core/records/search_record.h"

#include <QList>
#include <QListWidget>

// Title search hits, one row each with the icon of its kind and its title. A click, or Enter on
// the current row, chooses a hit.
class SearchResultList final : public QListWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchResultList)

public:
    explicit SearchResultList(QWidget* parent = nullptr);

    void setResults(const QList<SearchRecord>& results);
    // Takes the keyboard focus on the first row, when there is one.
    void focusFirstRow();
    const QList<SearchRecord>& results() const { return _results; }

signals:
    void recordChosen(const SearchRecord& record);

private:
    void _choose(QListWidgetItem* item);

    QList<SearchRecord> _results;
};
