#pragma once

#include "core/app/listeners.h"
#include "core/lists/agenda.h"

#include <QDate>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

class AgendaRowView;
class EmptyState;
class QScrollArea;
class QTimer;
class QVBoxLayout;

// The agenda page: what is overdue, due today, in the next seven days and later, today's meetings
// and the coming birthdays, as lists::agenda has them. A row opens its record; a tick completes a
// task or an item in place, with "Undo" on the snackbar. Read again when another record set
// opens, when the store reports outside changes, after a record opened here is closed, and after
// any save in the app: at once while shown, otherwise when shown again.
class AgendaFrame final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AgendaFrame)

public:
    // A long section shows this many rows, and as many more at each "Show more".
    static constexpr int kRowsAtOnce = 50;

    explicit AgendaFrame(QWidget* parent = nullptr);
    ~AgendaFrame() override;

    // Reads the agenda and shows it, unless a later reading has started meanwhile.
    QCoro::Task<void> readAgenda();
    QList<AgendaRowView*> rowViews() const;
    // The section titles on show, in order.
    QStringList sectionTitles() const;
    EmptyState* emptyState() const { return _emptyState; }

    static QString sectionTitle(lists::AgendaSection section);

signals:
    // After each reading that filled the page.
    void agendaShown();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _startReading();
    void _followStore();
    void _onRecordStored();
    void _show(const QList<lists::AgendaRow>& rows, QDate today);
    // Adds the rows [first, end) of one section, those past what the section shows behind a button.
    void _addSection(qsizetype first, qsizetype end);
    AgendaRowView* _rowView(const lists::AgendaRow& row);
    QCoro::Task<void> _tick(lists::AgendaRow row, QPointer<AgendaRowView> view);
    void _open(const lists::AgendaRow& row);

    QScrollArea* _scroll;
    QWidget* _content = nullptr;
    QVBoxLayout* _column = nullptr;
    EmptyState* _emptyState;
    quint64 _generation = 0;
    // The rows of the last reading, and how many rows of each section the user asked to see.
    QList<lists::AgendaRow> _rows;
    QDate _today;
    QHash<int, qsizetype> _shownInSection;
    // Set by a save while the page is hidden: the next showing reads again.
    bool _stale = false;
    // Gathers a burst of saves (an import, a paste of many records) into one reading.
    QTimer* _savedTimer;
    Subscription _storeSubscription;
    Subscription _recordStoredSubscription;
};
