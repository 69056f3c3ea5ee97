#pragma once

#include "core/sync/conflict_resolver.h"
#include "ui/widgets/dialogs/rounded_dialog.h"

#include <QList>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <optional>

class QGridLayout;
class QLabel;
class QListWidget;
class QPushButton;
class QScrollArea;

// Lists the records that have a second version from a sync engine and shows one pair at a time
// side by side: each field, the links (those only one version holds marked), when each was last
// changed, and the merge when one can be made. The user keeps either version, both, or the merge;
// what is not kept is set aside, never deleted. Closes itself once no second version is left.
// Deleted when closed.
class ConflictReviewDialog final : public RoundedDialog
{
    Q_OBJECT

public:
    // Opens the dialog over the calling screen with the record's first copy selected (the first copy
    // of all when none is named) and returns at once.
    static ConflictReviewDialog* show(QWidget* caller, const QString& kind = {}, const QString& id = {});

    ConflictReviewDialog(QString focusKey, QWidget* parent);

    QListWidget* copyList() const { return _list; }
    QPushButton* keepCurrentButton() const { return _keepCurrent; }
    QPushButton* keepCopyButton() const { return _keepCopy; }
    QPushButton* keepBothButton() const { return _keepBoth; }
    QPushButton* mergeButton() const { return _merge; }
    // What the pair shown allows, or what went wrong.
    QString summary() const;
    // Whether the list and the pair shown are read.
    bool isBusy() const { return _busy; }

signals:
    // The copies were read (again) and the first pair is shown.
    void listed();
    // A choice was applied.
    void resolved();

private:
    QCoro::Task<void> _load();
    QCoro::Task<void> _showPair(int row);
    QCoro::Task<void> _resolve(ConflictChoice choice);
    void _fillComparison();
    void _clearComparison();
    void _setBusy(bool busy);
    void _addHeadings(const QStringList& headings, const QString& copyPath);
    void _addRow(int row, const QString& label, const QStringList& texts, bool differs);

    QString _focusKey;
    QList<ConflictCopy> _copies;
    std::optional<ConflictVersions> _shown;
    bool _busy = false;
    quint64 _generation = 0;

    QListWidget* _list;
    QLabel* _summary;
    QScrollArea* _scroll;
    QWidget* _rows = nullptr;
    QGridLayout* _rowGrid = nullptr;
    QGridLayout* _choices;
    QPushButton* _keepCurrent;
    QPushButton* _keepCopy;
    QPushButton* _keepBoth;
    QPushButton* _merge;
};
