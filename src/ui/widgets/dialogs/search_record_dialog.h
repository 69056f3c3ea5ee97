#pragma once

#include "core/records/search_record.h"
#include "ui/widgets/dialogs/rounded_dialog.h"

#include <qcoro/qcorotask.h>

#include <optional>

class SearchField;
class SearchResultList;

// Finds a record by a part of its title, optionally of one kind only, and hands back the chosen
// hit. It searches as the user types (a newer search replaces one still running), and at once on
// Enter or the search button; a click on a row closes the dialog with it;
// "Cancel", Escape or closing the dialog otherwise hands back nothing.
class SearchRecordDialog final : public RoundedDialog
{
    Q_OBJECT

public:
    // type: a kind key that limits the hits to records of that kind. excludedId: a record left out
    // of the hits (the record being linked from, which cannot link to itself).
    explicit SearchRecordDialog(QWidget* parent, std::optional<QString> type = {}, QString excludedId = {});

    // Opens the dialog over the calling screen and completes when it closes.
    static QCoro::Task<std::optional<SearchRecord>> show(QWidget* parent, std::optional<QString> type = {},
                                                         QString excludedId = {});

    const std::optional<QString>& type() const { return _type; }
    const std::optional<SearchRecord>& chosen() const { return _chosen; }
    SearchField* searchField() const { return _field; }
    SearchResultList* resultList() const { return _results; }

    QCoro::Task<void> search(QString text);

signals:
    void resultsShown();

private:
    void _choose(const SearchRecord& record);

    std::optional<QString> _type;
    QString _excludedId;
    std::optional<SearchRecord> _chosen;
    quint64 _searchGeneration = 0;
    SearchField* _field;
    SearchResultList* _results;
};
