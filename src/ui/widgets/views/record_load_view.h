#pragma once

#include "core/records/ks_record.h"

#include <QStackedWidget>

class QLabel;
class QScrollArea;
class RecordView;

// Loads one record by id, once, when it is made, and shows the outcome: a progress circle while
// the load runs, "Error: " and the error's text when it fails, "Record not found" when no record
// has the id, otherwise the record's card opened expanded in a vertically scrolling area. The
// content of the record view dialog and of the page that shows a record over the main window.
class RecordLoadView final : public QStackedWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordLoadView)

public:
    explicit RecordLoadView(QString recordId, QWidget* parent = nullptr);

    const QString& recordId() const { return _recordId; }
    bool isLoading() const { return _loading; }
    // The text shown instead of a card (empty while loading or when a card is shown).
    QString message() const;
    // The card, once the record has loaded; null otherwise.
    RecordView* card() const { return _card; }
    KSRecordPtr record() const { return _record; }

signals:
    void loaded();

private:
    QCoro::Task<void> _load();
    void _showMessage(const QString& text);
    void _showRecord(KSRecordPtr record);

    QString _recordId;
    bool _loading = true;
    QLabel* _message;
    QScrollArea* _scrollArea;
    RecordView* _card = nullptr;
    KSRecordPtr _record;
};
