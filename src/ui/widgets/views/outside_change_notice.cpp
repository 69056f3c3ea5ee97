/*
 * Shows a bar whose visibility follows the record's isChangedOutside(), and starts the user's
 * choice as a coroutine on the record or its store. The buttons do not hide the bar themselves: it
 * is updated when the record tells its save state listeners.
 */
#include "ui/widgets/views/outside_change_notice.h"

#include "core/app/app_logger.h"
#include "core/store/store.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

OutsideChangeNotice::OutsideChangeNotice(KSRecordPtr record, QWidget* parent)
    : QFrame(parent)
    , _record(std::move(record))
    , _label(new QLabel(tr(kText), this))
    , _reload(new QPushButton(tr("Reload"), this))
    , _keepMine(new QPushButton(tr("Keep mine"), this))
{
    setObjectName(QStringLiteral("outsideChangeNotice"));
    setProperty("orlythRole", QStringLiteral("notice"));
    _label->setObjectName(QStringLiteral("outsideChangeText"));
    _label->setWordWrap(true);
    _label->setToolTip(tr("Another program saved this record after Orlyth read it. Reload shows that "
                          "version; Keep mine saves what you see over it."));
    _reload->setToolTip(tr("Show the other program's version; your unsaved changes are dropped"));
    _keepMine->setToolTip(tr("Save your version over the other program's"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 8, 6);
    row->setSpacing(8);
    row->addWidget(_label, 1);
    row->addWidget(_reload);
    row->addWidget(_keepMine);
    connect(_reload, &QPushButton::clicked, this, [this] { _reloadRecord(); });
    connect(_keepMine, &QPushButton::clicked, this, [this] { _keepMineRecord(); });
    _saveStateSubscription = _record->addSaveStateListener([this] { _update(); });
    // The listener covers later changes only, so the state at construction is read here.
    _update();
}

void OutsideChangeNotice::_update()
{
    setVisible(_record->isChangedOutside());
}

QCoro::Task<void> OutsideChangeNotice::_reloadRecord()
{
    // The local copy keeps the record alive across the await and for the log line, even if the
    // notice is destroyed meanwhile.
    const KSRecordPtr record = _record;
    try {
        // A failed reload is logged with the record's title and goes no further, so the click
        // handler never sees the exception.
        co_await record->storeForSaving()->reloadRecord(record);
    } catch (const std::exception& e) {
        getLogger(QStringLiteral("RecordView"))
            .error(QStringLiteral("Cannot reload record %1: %2").arg(record->title(), QString::fromUtf8(e.what())));
    }
}

QCoro::Task<void> OutsideChangeNotice::_keepMineRecord()
{
    const KSRecordPtr record = _record;
    co_await record->keepMine();
}
