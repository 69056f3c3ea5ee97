/*
 * Turns the end of a dialog into something a coroutine can await, by relaying its signals to a
 * separate object that outlives it.
 */
#include "ui/widgets/dialogs/modal_wait.h"

#include <QDialog>
#include <qcoro/qcorosignal.h>

#include <memory>

namespace {

class DialogOutcome final : public QObject
{
    Q_OBJECT
signals:
    void finished(int result);
};

} // namespace

QCoro::Task<int> openAndWait(QDialog* dialog)
{
    auto outcome = std::make_unique<DialogOutcome>();
    DialogOutcome* receiver = outcome.get();
    QObject::connect(dialog, &QDialog::finished, receiver, &DialogOutcome::finished, Qt::QueuedConnection);
    // The coroutine frame owns the receiver, so this still arrives when the dialog is gone. After
    // a normal finish, the earlier signal completes the wait.
    QObject::connect(
        dialog, &QObject::destroyed, receiver, [receiver] { emit receiver->finished(QDialog::Rejected); },
        Qt::QueuedConnection);
    dialog->open();
    const int result = co_await qCoro(receiver, &DialogOutcome::finished);
    co_return result;
}

#include "modal_wait.moc"
