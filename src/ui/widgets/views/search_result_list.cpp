#include "ui/widgets/views/search_result_list.h"

#include "ui/theme/icons.h"

SearchResultList::SearchResultList(QWidget* parent)
    : QListWidget(parent)
{
    setObjectName(QStringLiteral("searchResults"));
    setAccessibleName(tr("Results"));
    setIconSize(QSize(24, 24));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideRight);
    // Enter activates the current row; a single click chooses at once.
    connect(this, &QListWidget::itemClicked, this, &SearchResultList::_choose);
    connect(this, &QListWidget::itemActivated, this, &SearchResultList::_choose);
}

void SearchResultList::setResults(const QList<SearchRecord>& results)
{
    _results = results;
    clear();
    for (const SearchRecord& result : _results) {
        auto* item = new QListWidgetItem(result.title, this);
        item->setToolTip(result.title);
        item->setSizeHint(QSize(0, 40));
        item->setIcon(icons::icon(icons::ligatureForRecordType(result.type)));
    }
}

void SearchResultList::focusFirstRow()
{
    if (count() == 0)
        return;
    setFocus(Qt::TabFocusReason);
    if (currentRow() < 0)
        setCurrentRow(0);
}

void SearchResultList::_choose(QListWidgetItem* item)
{
    const int row = this->row(item);
    if (row < 0 || row >= _results.size())
        return;
    // A copy: a receiver may replace the results.
    const SearchRecord chosen = _results.at(row);
    emit recordChosen(chosen);
}
