#include "ui/widgets/views/reread_when_shown.h"

#include "core/app/app_state.h"

#include <QEvent>
#include <QWidget>

RereadWhenShown::RereadWhenShown(QWidget* view, std::function<void()> reread)
    : QObject(view)
    , _reread(std::move(reread))
    , _storeSubscription(AppState::instance().addStoreListener([this] { _reread(); }))
{
    view->installEventFilter(this);
}

bool RereadWhenShown::eventFilter(QObject* watched, QEvent* event)
{
    // The view reads once when it is made; only later showings read again.
    if (event->type() == QEvent::Show) {
        if (_shownOnce)
            _reread();
        _shownOnce = true;
    }
    return QObject::eventFilter(watched, event);
}
