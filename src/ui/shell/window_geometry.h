#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>

#include <chrono>
#include <optional>

class QTimer;
class QWidget;

// Keeps the main window's size, position and maximised state in the configuration: read once,
// applied to the window it is attached to, and saved again a quiet time after the user last
// resized or moved the window (and at once when the window closes with a save pending).
class WindowGeometry final : public QObject
{
    Q_OBJECT
public:
    explicit WindowGeometry(QObject* parent = nullptr);
    ~WindowGeometry() override;

    // Follows `window`; the saved geometry is applied to the first real top-level window only.
    void attach(QWidget* window, bool isRealWindow);
    void scheduleSave();

    static void setSaveDelay(std::chrono::milliseconds delay);
    static std::chrono::milliseconds saveDelay();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _read();
    void _apply();
    void _save();

    QTimer* _timer;
    QPointer<QWidget> _window;
    std::optional<QSize> _size;
    std::optional<QPoint> _position;
    bool _maximized = false;
    bool _applied = false;
};
