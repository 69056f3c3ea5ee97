#pragma once

#include "core/app/listeners.h"
#include "core/records/ks_record.h"
#include "core/store/store.h"

#include <QPointer>
#include <QSet>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

class FrameHeader;
class QCheckBox;
class QToolButton;
class RecordList;

// The mechanics the tasks and projects pages share: a header with the page title, a "Completed"
// box and an add button over a list of cards of one kind, either the open or the completed
// records. The list is read again when the box changes and when another record set opens; only
// the latest reading fills it, and cards keep their expanded flags across readings and visits.
// A subclass says what it lists and how it adds, and starts the first reading.
class CompletedListFrame : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CompletedListFrame)

public:
    ~CompletedListFrame() override;

    RecordList* recordList() const { return _list; }
    QCheckBox* completedBox() const { return _completedBox; }
    QToolButton* addButton() const { return _addButton; }
    bool showCompleted() const { return _showCompleted; }

    // Inverts the flag and reads the list again.
    QCoro::Task<void> _toggleShowCompleted();
    void _onStoreUpdated();

signals:
    // After each reading that filled the list.
    void listShown();

protected:
    CompletedListFrame(const QString& title, const QString& loggerName, QWidget* parent);

    // The index rows of the page's records for the flag, in the page's order.
    virtual QCoro::Task<QList<IndexRecordPtr>> listRows(std::shared_ptr<Store> store, bool completed) = 0;
    virtual void addRecord() = 0;
    // What the list says when it has no records for the flag.
    virtual QString emptyText(bool completed) const = 0;
    // Whether a listed record, once saved, belongs with the completed records; nothing when the
    // page does not move records between its lists as they are saved.
    virtual std::optional<bool> completionOf(const KSRecord&) const { return std::nullopt; }

    // Reads the list and fills it, unless a later reading has started meanwhile.
    QCoro::Task<void> readList();
    // Starts a reading without waiting; a failure is logged and the page keeps what it showed.
    void startReading();
    const QString& loggerName() const { return _loggerName; }

private:
    // Reads the records of some rows for the list, following those the page moves between its lists.
    static QCoro::Task<RecordListing> readRecords(QPointer<CompletedListFrame> frame, std::shared_ptr<Store> store,
                                                  QList<IndexRecordPtr> rows, bool completed);
    void _followCompletion(const KSRecordPtr& record);

    QString _loggerName;
    bool _showCompleted = false;
    FrameHeader* _header;
    QCheckBox* _completedBox;
    QToolButton* _addButton;
    RecordList* _list;
    Subscription _storeSubscription;
    // Saves of the listed records, for records that leave the list when completed or reopened.
    std::vector<Subscription> _recordSubscriptions;
    QSet<QString> _followed;
};
