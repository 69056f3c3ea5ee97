/*
 * Paints the label's text as a single elided line while QLabel keeps the whole text. Two results
 * are cached: the elided text with the width it was made for, and the size hint. A new text or a
 * change of font, style or contents rectangle drops both, while a new width is noticed by
 * comparison at the next shownText(). Painting and the tooltip both read shownText(), so they
 * agree on what is cut.
 */
#include "ui/widgets/elided_label.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

#include <cmath>

ElidedLabel::ElidedLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    // The ignored horizontal policy makes a layout disregard the hint's width, so the text's
    // length has no say in it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setText(const QString& text)
{
    if (text == this->text())
        return;
    QLabel::setText(text);
    _shownWidth = -1;
    _hint = QSize();
    _updateToolTip();
}

QString ElidedLabel::_oneLine() const
{
    QString oneLine = text();
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return oneLine;
}

QString ElidedLabel::shownText() const
{
    const int width = contentsRect().width();
    if (width != _shownWidth) {
        _shown = fontMetrics().elidedText(_oneLine(), Qt::ElideRight, width);
        _shownWidth = width;
    }
    return _shown;
}

QSize ElidedLabel::sizeHint() const
{
    if (!_hint.isValid()) {
        // Polishing first lets a style sheet's font take effect before it is measured and the
        // result cached.
        ensurePolished();
        // A laid-out line is as tall as the font's ascent and descent; an empty one takes the
        // font's height, as QLabel gives it.
        const QFontMetricsF metrics(font());
        const QString oneLine = _oneLine();
        // Rounded up so that no part of a pixel row is lost: an ascent of 11.2 and a descent of
        // 3.1 give 15.
        const int lineHeight = oneLine.isEmpty() ? fontMetrics().height()
                                                 : static_cast<int>(std::ceil(metrics.ascent() + metrics.descent()));
        const QMargins margins = contentsMargins();
        const int extra = 2 * margin();
        _hint = QSize(fontMetrics().horizontalAdvance(oneLine) + extra + margins.left() + margins.right(),
                      lineHeight + extra + margins.top() + margins.bottom())
                    .expandedTo(minimumSize());
    }
    return _hint;
}

QSize ElidedLabel::minimumSizeHint() const
{
    return { 0, sizeHint().height() };
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()) | Qt::TextSingleLine,
                          palette(), isEnabled(), shownText(), foregroundRole());
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    _updateToolTip();
}

void ElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange
        || event->type() == QEvent::ContentsRectChange) {
        _shownWidth = -1;
        _hint = QSize();
        updateGeometry();
    }
}

void ElidedLabel::_updateToolTip()
{
    // A text with line breaks gets a tooltip even when it fits, because the shown line has spaces
    // in their place.
    setToolTip(shownText() == text() ? QString() : text());
}
