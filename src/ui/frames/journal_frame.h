#pragma once

#include "core/app/date_time.h"
#include "core/app/listeners.h"
#include "core/records/ks_record.h"
#include "core/store/index_record.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

class FrameHeader;
class QToolButton;
class RecordList;
class Store;

// The journal page: the records of one day, newest first, with paging by exactly 24 hours, a way
// back to today and an add menu that adds a record of any kind to the shown day.
//
// Keyboard: Alt+Left and Alt+Right page, Ctrl+T returns to today, Ctrl+G (or a click on the date)
// opens the month calendar to go to any day. The page reads its day again whenever another record
// set is opened. UI thread only.
class JournalFrame final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(JournalFrame)

public:
    explicit JournalFrame(QWidget* parent = nullptr);
    ~JournalFrame() override;

    const date_time::LocalDateTime& currentDate() const { return _currentDate; }
    QString dateText() const;
    RecordList* recordList() const { return _list; }
    QToolButton* dateButton() const { return _dateButton; }
    // Shows that day's records.
    void showDay(QDate day);

    // Reads the current day's records into the list; only the latest reading fills it.
    QCoro::Task<void> getRecordsForCurrentDate();

signals:
    // The latest reading has filled the list.
    void dayShown();

private:
    void _previousPage();
    void _nextPage();
    void _resetToCurrentDate();
    void _openCalendar();
    void _moveTo(date_time::LocalDateTime date);
    void _showAddOptions();
    void _addRecord(const QString& kind);
    void _onStoreUpdated();
    void _readDay();
    // Appends the records of the rows; false when the page is gone or a newer reading has begun.
    QCoro::Task<bool> _appendPart(std::shared_ptr<Store> store, quint64 generation,
                                  QList<IndexRecordPtr> rows);
    void _updateDateText();

    date_time::LocalDateTime _currentDate;
    FrameHeader* _header = nullptr;
    QToolButton* _dateButton = nullptr;
    QToolButton* _addButton = nullptr;
    RecordList* _list = nullptr;
    Subscription _storeSubscription;
};
