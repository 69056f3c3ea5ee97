#pragma once

#include "core/records/search_record.h"

#include <QList>
#include <QListWidget>
#include <QStringList>

class EmptyState;

// Search hits, one row each with the icon of its kind and its title; a full-text hit also shows its
// snippet, the words found in bold, below the title. A click, or Enter on the current row, chooses
// a hit.
class SearchResultList final : public QListWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchResultList)

public:
    explicit SearchResultList(QWidget* parent = nullptr);

    // The snippets (with their marks), one per result, are for full-text hits; none for title hits.
    // Archived results are shown muted, each with an "Archived" chip.
    void setResults(const QList<SearchRecord>& results, const QStringList& snippets = {},
                    bool archived = false);
    // The words the results were found for: with no results, the list says nothing matched them.
    void setQuery(const QString& query);
    EmptyState* emptyState() const { return _emptyState; }
    // Takes the keyboard focus on the first row, when there is one.
    void focusFirstRow();
    const QList<SearchRecord>& results() const { return _results; }
    // The snippet of each row (with its marks), all empty for title hits.
    const QStringList& snippets() const { return _snippets; }
    bool archived() const { return _archived; }
    // A full-text hit's row: its title and two whole lines of its snippet.
    int snippetRowHeight() const;

signals:
    void recordChosen(const SearchRecord& record);

private:
    void _choose(QListWidgetItem* item);
    void _updateEmptyState();

    QList<SearchRecord> _results;
    QStringList _snippets;
    QString _query;
    bool _archived = false;
    EmptyState* _emptyState;
};
