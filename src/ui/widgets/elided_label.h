#pragma once

#include <QLabel>

// A one-line label that shows as much of its text as fits and ends it with an ellipsis; text()
// stays the whole text, shown in the tooltip while it is cut. It never asks for more width than
// its layout gives it, so a long text cannot widen its window.
class ElidedLabel final : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void setText(const QString& text);
    // What is painted at the current width.
    QString shownText() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _updateToolTip();
};
