#pragma once

#include "core/app/listeners.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class Store;
struct IndexBuildStatus;

// Tells the user what the current store's state asks them to know: how far a rebuild of its index
// has come (in the window's snackbar, reading what is shown again once it is over), and that it
// is open read-only (through showNotice).
class StoreNotices final
{
public:
    StoreNotices(QWidget* window, std::function<void(const QString&)> showNotice);

private:
    void _watchCurrentStore();
    void _show(const IndexBuildStatus& status);

    QPointer<QWidget> _window;
    std::function<void(const QString&)> _showNotice;
    std::weak_ptr<Store> _watched;
    bool _watchedOpen = false;
    Subscription _storeSubscription;
    Subscription _buildSubscription;
};
