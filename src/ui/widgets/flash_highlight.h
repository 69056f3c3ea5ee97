#pragma once

#include <QColor>
#include <QWidget>

// A tint over a widget that fades out, so the eye finds something that has just appeared.
// It lets the mouse through and deletes itself once faded.
class FlashHighlight final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FlashHighlight)

public:
    static constexpr int kDurationMs = 1500;

    // Starts the tint over the target; a tint already on it starts again.
    static FlashHighlight* flash(QWidget* target);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FlashHighlight(QWidget* target);

    int _alpha = 0;
};
