#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

// The small outlined "Archived" mark beside the title of an archived record, in a card's header
// and in a search result row, and the muted colour such a record's title takes. One look for
// both: the result list paints it, the card shows it as a widget.
class ArchivedChip final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ArchivedChip)

public:
    explicit ArchivedChip(QWidget* parent = nullptr);

    static QString text();
    // The text colour moved part of the way towards the background: still well readable.
    static QColor muted(const QColor& text, const QColor& background);
    static QSize sizeFor(const QFont& base);
    // Paints the chip in the colour, its size from sizeFor, centred vertically at the rect's right end.
    static void paint(QPainter& painter, const QRect& rect, const QColor& color, const QFont& base);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
