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

    // The size of the one line, as a plain label measures it, without the text document QLabel
    // lays out for a label that takes focus.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString _oneLine() const;
    void _updateToolTip();

    // Eliding shapes the whole text, so it is done once per text, font and width.
    mutable QString _shown;
    mutable int _shownWidth = -1;
    mutable QSize _hint;
};
