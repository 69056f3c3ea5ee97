#pragma once

#include "core/app/listeners.h"
#include "ui/shell/outside_changes.h"
#include "ui/shell/store_notices.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class ErrorBanner;
class MainScreen;
class QVBoxLayout;

// The root of the window: applies the current theme, shows the main screen, and shows the error
// banner in a row under it whenever an error-level line is logged. The banner shows the line's
// message; errorText() is the whole line.
class Orlyth final : public QWidget
{
    Q_OBJECT
public:
    // Makes the root and opens the current record set's store; the main screen is made once it is open.
    static QCoro::Task<Orlyth*> create();
    ~Orlyth() override;

    const std::optional<QString>& errorText() const { return _errorText; }
    ErrorBanner* errorBanner() const { return _banner; }
    MainScreen* mainScreen() const { return _mainScreen; }

private:
    Orlyth();
    void _showMainScreen();
    void _onFirstPageShown();
    void _onThemeChanged();
    void _closeErrorView();
    void _showError(const QString& line, const QString& message);

    std::optional<QString> _errorText;
    QVBoxLayout* _layout;
    MainScreen* _mainScreen = nullptr;
    ErrorBanner* _banner;
    StoreNotices _storeNotices;
    OutsideChanges _outsideChanges;
    Subscription _themeSubscription;
};
