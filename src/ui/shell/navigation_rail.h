#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QWidget>

class QButtonGroup;
class QVBoxLayout;

// One destination of the navigation rail: icon on a pill-shaped indicator when selected, label
// always shown underneath. Colours come from the application stylesheet through its properties.
class RailButton final : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(QColor selectedColor MEMBER _selectedColor WRITE setSelectedColor)
    Q_PROPERTY(QColor unselectedColor MEMBER _unselectedColor WRITE setUnselectedColor)
    Q_PROPERTY(QColor indicatorColor MEMBER _indicatorColor WRITE setIndicatorColor)
    Q_PROPERTY(QColor stateLayerColor MEMBER _stateLayerColor WRITE setStateLayerColor)
public:
    RailButton(const QString& ligature, const QString& label, QWidget* parent = nullptr);

    const QString& ligature() const { return _ligature; }
    QSize sizeHint() const override;

    void setSelectedColor(const QColor& color);
    void setUnselectedColor(const QColor& color);
    void setIndicatorColor(const QColor& color);
    void setStateLayerColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString _ligature;
    QColor _selectedColor { 0x1D, 0x1B, 0x20 };
    QColor _unselectedColor { 0x49, 0x45, 0x4F };
    QColor _indicatorColor { 0xE8, 0xDE, 0xF8 };
    QColor _stateLayerColor { 0, 0, 0, 20 };
    bool _hovered = false;
    // The focus ring shows only for focus that came from the keyboard.
    bool _keyboardFocus = false;
};

// The column of destinations at the left of the main screen; exactly one is selected.
class NavigationRail final : public QWidget
{
    Q_OBJECT
public:
    explicit NavigationRail(QWidget* parent = nullptr);

    void addDestination(const QString& ligature, const QString& label);
    int count() const { return static_cast<int>(_buttons.size()); }
    RailButton* button(int index) const { return _buttons.value(index); }
    int currentIndex() const;
    // Selects without emitting destinationSelected.
    void setCurrentIndex(int index);

signals:
    // The user chose a destination (click, or Space or Enter on the focused one).
    void destinationSelected(int index);

protected:
    // Up and Down move the focus between destinations; Enter chooses the focused one.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QButtonGroup* _group;
    QVBoxLayout* _layout;
    QList<RailButton*> _buttons;
};
