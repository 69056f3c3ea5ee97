#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <typeinfo>

// How long a modal dialog may take to open, and to close after the test's action: a failure must
// end the test rather than leave a dialog blocking it.
inline constexpr std::chrono::milliseconds kModalDialogLimit { 10'000 };

// Fails the test and closes the dialog when it is still open once the limit has passed; closes it at
// once when the action that should have closed it ended in a fatal failure.
inline void closeIfLeftOpen(QPointer<QWidget> dialog, const char* typeName)
{
    const auto closeNow = [dialog, typeName](const char* why) {
        if (!dialog || !dialog->isVisible())
            return;
        ADD_FAILURE() << "The modal " << typeName << ' ' << why << "; closing it";
        if (auto* asDialog = qobject_cast<QDialog*>(dialog.data()))
            asDialog->reject();
        else
            dialog->close();
    };
    if (testing::Test::HasFatalFailure()) {
        closeNow("was left open by a failing check");
        return;
    }
    QTimer::singleShot(kModalDialogLimit, qApp, [closeNow] { closeNow("was still open after 10 s"); });
}

// Runs the action on the next modal dialog of type D once it is up (modal dialogs block the
// test until they close, so the action has to come from the event loop). A dialog that does not
// open within the limit, or stays open after the action, fails the test instead of hanging it.
template<typename D> void whenDialogOpens(std::function<void(D*)> action)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    const QDeadlineTimer deadline(kModalDialogLimit);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action, deadline] {
        auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
        if (!dialog && !deadline.hasExpired())
            return;
        timer->stop();
        timer->deleteLater();
        if (!dialog) {
            ADD_FAILURE() << "No modal " << typeid(D).name() << " opened within 10 s";
            return;
        }
        const QPointer<QWidget> guard(dialog);
        action(dialog);
        closeIfLeftOpen(guard, typeid(D).name());
    });
    timer->start();
}
