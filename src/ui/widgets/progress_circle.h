#pragma once

#include <QTimer>
#include <QWidget>

// An indeterminate progress indicator: an arc turning while the widget is visible.
class ProgressCircle final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProgressCircle)

public:
    explicit ProgressCircle(QWidget* parent = nullptr);

    QSize sizeHint() const override { return { 48, 48 }; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer _timer;
    int _angle = 0;
};
