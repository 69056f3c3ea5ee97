/*
 * Lets the user choose a record set and switches the program to it without keeping the dialog open
 * until the store is ready. Open writes the choice to the configuration, changes the main window's
 * title, starts a coroutine that opens the store, and closes the dialog. The coroutine carries a
 * snapshot of the earlier record set, store and title and puts them back if opening fails. A
 * counter shared by the switches tells it whether a later one has begun meanwhile.
 */
#include "ui/settings/record_set_dialog.h"

#include "core/app/app_config.h"
#include "core/app/app_logger.h"
#include "core/app/app_state.h"
#include "core/store/store.h"
#include "ui/shell/window_title.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <qcoro/qcorotask.h>

namespace {

Logger logger()
{
    return getLogger(QStringLiteral("RecordSetDialog"));
}

// Counts switches, so that a late failure of an earlier switch does not undo a later one.
int switchGeneration = 0;

// What a failed switch needs to find its way back. It has to be filled before the configuration
// and the title change; store is null when none was open.
struct PreviousState
{
    RecordSet recordSet;
    StorePtr store;
    QString windowTitle;
};

// The parameters are taken by value because the coroutine can go on after the dialog's handler has
// returned. Nobody awaits the task, so opening errors are handled here instead of being passed on.
QCoro::Task<void> openRecordSet(RecordSet chosen, PreviousState previous, QPointer<QWidget> window,
                                int generation)
{
    try {
        co_await AppState::instance().updateStore();
    } catch (const ListenerListChanged& error) {
        // The store itself has opened; only a listener went wrong.
        logger().error(QString::fromUtf8(error.what()));
    } catch (const std::exception& error) {
        logger().error(QStringLiteral("Cannot open record set \"%1\" at %2: %3")
                           .arg(chosen.name, chosen.path, QString::fromUtf8(error.what())));
        // If switch 1 fails after switch 2 has started, 1 differs from 2 and nothing is restored,
        // since the configuration and the title now belong to switch 2.
        if (generation != switchGeneration)
            co_return;
        // A failure here is only logged, so that the store and the title are still put back.
        try {
            AppConfig::setCurrentRecordSet(previous.recordSet.id);
        } catch (const std::exception& restoreError) {
            logger().error(QStringLiteral("Cannot make record set \"%1\" current again: %2")
                               .arg(previous.recordSet.name, QString::fromUtf8(restoreError.what())));
        }
        if (previous.store)
            AppState::instance().setStore(previous.store);
        if (window)
            window->setWindowTitle(previous.windowTitle);
    }
}

} // namespace

RecordSetDialog::RecordSetDialog(QWidget* parent)
    : RoundedDialog(QSize(350, 200), parent)
    , _recordSetBox(new QComboBox(this))
    , _openButton(new QPushButton(QStringLiteral("Open"), this))
    , _cancelButton(new QPushButton(QStringLiteral("Cancel"), this))
{
    setWindowTitle(QStringLiteral("Select Record Set"));
    setAccessibleName(QStringLiteral("Select Record Set"));
    auto* heading = new QLabel(QStringLiteral("Select Record Set"), this);
    heading->setProperty("orlythRole", QStringLiteral("heading"));
    heading->setAlignment(Qt::AlignCenter);
    _recordSetBox->setAccessibleName(QStringLiteral("Select Record Set"));
    _recordSetBox->setMinimumWidth(240);

    contentLayout()->addStretch(1);
    contentLayout()->addWidget(heading, 0, Qt::AlignHCenter);
    contentLayout()->addSpacing(8);
    contentLayout()->addWidget(_recordSetBox, 0, Qt::AlignHCenter);
    contentLayout()->addStretch(1);
    // Arrow keys only move the choice; the switch waits for Open or Enter.
    _openButton->setObjectName(QStringLiteral("openRecordSetButton"));
    _openButton->setDefault(true);
    _cancelButton->setObjectName(QStringLiteral("cancelRecordSetButton"));
    // Push buttons in a dialog are auto-default in Qt, so a focused Cancel would take over Enter.
    // With this off, Enter stays with Open.
    _cancelButton->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(_cancelButton);
    buttons->addWidget(_openButton);
    contentLayout()->addLayout(buttons);

    _loadRecordSets();
    connect(_openButton, &QPushButton::clicked, this,
            [this] { _onRecordSetChanged(_recordSetBox->currentIndex()); });
    connect(_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    _recordSetBox->setFocus();
}

void RecordSetDialog::_loadRecordSets()
{
    const QSignalBlocker blocker(_recordSetBox);
    _recordSetBox->clear();
    const auto& recordSets = AppConfig::recordSets();
    if (!recordSets.isEmpty())
        _selectedId = AppConfig::currentRecordSetId();
    // Stays -1 when the current id is not in the list. No entry is chosen then, and Open does
    // nothing until the user picks one.
    int selectedIndex = -1;
    for (int i = 0; i < recordSets.size(); ++i) {
        _recordSetBox->addItem(recordSets[i].name, recordSets[i].id);
        if (recordSets[i].id == _selectedId)
            selectedIndex = i;
    }
    _recordSetBox->setCurrentIndex(selectedIndex);
}

void RecordSetDialog::_onRecordSetChanged(int index)
{
    const auto& recordSets = AppConfig::recordSets();
    if (index < 0 || index >= recordSets.size())
        return;
    // A copy, so that the choice does not depend on the configuration's list while the
    // configuration is changed below.
    const RecordSet chosen = recordSets[index];
    _selectedId = chosen.id;

    QWidget* mainWindow = parentWidget() ? parentWidget()->window() : nullptr;
    PreviousState previous { AppConfig::currentRecordSet(),
                             AppState::instance().hasStore() ? AppState::instance().store() : nullptr,
                             mainWindow ? mainWindow->windowTitle() : QString() };
    try {
        AppConfig::setCurrentRecordSet(chosen.id);
    } catch (const std::exception& error) {
        logger().error(QStringLiteral("Cannot make record set \"%1\" current: %2")
                           .arg(chosen.name, QString::fromUtf8(error.what())));
        // The dialog stays open; the title and the store have not been touched yet.
        return;
    }
    if (mainWindow)
        mainWindow->setWindowTitle(windowTitleFor(chosen.name));
    openRecordSet(chosen, std::move(previous), QPointer<QWidget>(mainWindow), ++switchGeneration);
    accept();
}
