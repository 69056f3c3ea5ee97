#pragma once

#include <QFrame>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>

class QLabel;
class QPushButton;
class QTimer;

// A brief message at the bottom of that widget's top-level window, shown for about 4 seconds.
// A newer message replaces the one shown.
void showSnackbar(QWidget* anyWidgetInWindow, const QString& text);
// As above with a button (such as "Undo") at its end that runs the action once and closes the
// message; shown a second longer than a plain message (5 s).
void showSnackbar(QWidget* anyWidgetInWindow, const QString& text, const QString& actionText,
                  std::function<void()> action);

// The message strip itself; a child of the top-level window that follows its size, and stays above
// the window's widgets that carry the property kKeepClearProperty while they are shown.
class Snackbar final : public QFrame
{
    Q_OBJECT
public:
    static constexpr const char* kKeepClearProperty = "orlythKeepClearOfSnackbar";

    Snackbar(QWidget* window, const QString& text, const QString& actionText = {},
             std::function<void()> action = {});

    QString text() const;
    // The action's button, or null for a plain message.
    QPushButton* actionButton() const { return _actionButton; }
    // The time a message stays up; tests shorten it.
    static void setDisplayDuration(std::chrono::milliseconds duration);
    static std::chrono::milliseconds displayDuration();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _place();

    QLabel* _label;
    QPushButton* _actionButton = nullptr;
    QPointer<QWidget> _window;
    QList<QPointer<QWidget>> _keptClear;
};
