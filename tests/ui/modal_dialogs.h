#pragma once

#include <QApplication>
#include <QTimer>

#include <functional>

// Runs the action on the next modal dialog of type D once it is up (modal dialogs block the
// test until they close, so the action has to come from the event loop).
template<typename D> void whenDialogOpens(std::function<void(D*)> action)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
        if (auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            action(dialog);
        }
    });
    timer->start();
}
