#pragma once

#include "core/app/listeners.h"
#include "core/records/search_record.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <tuple>

class FrameHeader;
class QCheckBox;
class QLabel;
class QRadioButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class RecordView;
class SearchField;
class SearchResultList;

// What the search page shows: the text of the most recent search, whether it searched titles or
// every word, the active filter, the results and the record chosen among them. The main screen
// keeps one for as long as it lives, so a search page made from it shows the same again.
struct SearchLastQuery
{
    QString text;
    bool everything = false;
    bool active = true;
    QList<SearchRecord> results;
    QStringList snippets;
    // Whether the results are archived records (found with the active filter cleared).
    bool resultsArchived = false;
    QString selectedId;
};

// The search page: finds records of any kind by a part of their title ("Titles") or by the words
// they hold ("Everything", full-text, each hit with a snippet), among the active or the archived
// ones, and shows the chosen record's card beside the results. It searches as the user types (a
// newer search replaces one still running); after each save of the shown record it searches again
// for the last query. A page made again shows the query, the choice, the results and the record
// shown before, and refreshes the results.
class SearchFrame final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchFrame)

public:
    explicit SearchFrame(std::shared_ptr<SearchLastQuery> lastQuery, QWidget* parent = nullptr);
    ~SearchFrame() override;

    QCoro::Task<void> _performSearch(QString query);
    QCoro::Task<void> _selectRecordView(QString recordId);
    static QString _getIconForRecordType(const QString& type);

    const QString& lastQuery() const { return _lastQuery->text; }
    bool activeFilter() const { return _lastQuery->active; }
    const QList<SearchRecord>& results() const { return _lastQuery->results; }
    // One per result, with the found words marked; empty texts for title hits.
    const QStringList& snippets() const { return _lastQuery->snippets; }
    bool searchesEverything() const { return _lastQuery->everything; }
    RecordView* selectedCard() const;

    SearchField* searchField() const { return _field; }
    QCheckBox* activeBox() const { return _activeBox; }
    QRadioButton* titlesButton() const { return _titlesButton; }
    QRadioButton* everythingButton() const { return _everythingButton; }
    SearchResultList* resultList() const { return _resultList; }
    // "Export…" for the records found; enabled while there are any.
    QToolButton* exportButton() const { return _exportButton; }
    // The text shown while no card is selected.
    QLabel* placeholder() const { return _placeholder; }

signals:
    void resultsShown();
    void recordShown();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // What a search asked: its text, titles or everything, active or archived records.
    using Question = std::tuple<QString, bool, bool>;

    void _rebuild();
    void _onSelectedRecordSaved();
    void _setSearchesEverything(bool everything);
    void _showPlaceholder();
    void _clearResults();
    void _clearSelection();
    void _exportResults();

    std::shared_ptr<SearchLastQuery> _lastQuery;
    // The question the results on show answer: only the answer to a new question can close the
    // card shown (a renamed record drops out of its own re-search, and stays open).
    Question _shownQuestion;
    quint64 _searchGeneration = 0;
    QPointer<RecordView> _selectedCard;
    Subscription _selectedRecordSubscription;

    FrameHeader* _header;
    QToolButton* _exportButton;
    SearchField* _field;
    QCheckBox* _activeBox;
    QRadioButton* _titlesButton;
    QRadioButton* _everythingButton;
    SearchResultList* _resultList;
    QStackedWidget* _detail;
    QLabel* _placeholder;
    QScrollArea* _cardArea;
};
