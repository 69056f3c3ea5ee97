#pragma once

#include "core/app/listeners.h"
#include "core/records/ks_record.h"

#include <QFrame>
#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;

// The bar a record's card shows while another program's version of its entry file waits for the
// user's choice: "Reload" reads that version (the record's own changes are dropped), "Keep mine"
// saves the record over it. Hidden otherwise.
class OutsideChangeNotice final : public QFrame
{
    Q_OBJECT

public:
    static constexpr const char* kText = "Changed outside Orlyth";

    explicit OutsideChangeNotice(KSRecordPtr record, QWidget* parent = nullptr);

    QPushButton* reloadButton() const { return _reload; }
    QPushButton* keepMineButton() const { return _keepMine; }

private:
    void _update();
    QCoro::Task<void> _reloadRecord();
    QCoro::Task<void> _keepMineRecord();

    KSRecordPtr _record;
    QLabel* _label;
    QPushButton* _reload;
    QPushButton* _keepMine;
    Subscription _saveStateSubscription;
};
