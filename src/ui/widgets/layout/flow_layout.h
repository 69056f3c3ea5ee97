#pragma once

#include <QLayout>
#include <QList>

// Lays its items out in rows, left to right, wrapping when the width runs out; each row is
// centred. The spacing applies between items and between rows.
class FlowLayout final : public QLayout
{
    Q_OBJECT

public:
    explicit FlowLayout(QWidget* parent = nullptr, int spacing = 4);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    int _layoutRows(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> _items;
};
