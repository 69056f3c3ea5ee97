#pragma once

#include "core/app/listeners.h"

#include <QObject>

#include <functional>

class QWidget;

// Calls `reread` each time `view` is shown again and whenever the store tells its listeners that
// what is shown should be read again. For lists read from the index: other records' changes
// (a link added on another card, another program's write) would otherwise leave stale rows until
// the card was built anew.
class RereadWhenShown final : public QObject
{
    Q_OBJECT
public:
    RereadWhenShown(QWidget* view, std::function<void()> reread);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> _reread;
    bool _shownOnce = false;
    Subscription _storeSubscription;
};
