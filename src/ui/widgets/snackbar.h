#pragma once

#include <QFrame>
#include <QPointer>
#include <QString>

#include <chrono>

class QLabel;
class QTimer;

// A brief message at the bottom of that widget's top-level window, shown for about 4 seconds.
// A newer message replaces the one shown.
void showSnackbar(QWidget* anyWidgetInWindow, const QString& text);

// The message strip itself; a child of the top-level window that follows its size, and stays above
// the window's widgets that carry the property kKeepClearProperty while they are shown.
class Snackbar final : public QFrame
{
    Q_OBJECT
public:
    static constexpr const char* kKeepClearProperty = "orlythKeepClearOfSnackbar";

    Snackbar(QWidget* window, const QString& text);

    QString text() const;
    // The time a message stays up; tests shorten it.
    static void setDisplayDuration(std::chrono::milliseconds duration);
    static std::chrono::milliseconds displayDuration();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _place();

    QLabel* _label;
    QPointer<QWidget> _window;
    QList<QPointer<QWidget>> _keptClear;
};
