#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;

// The header bar of a page: the title at the left in the theme's large headline style, icon
// buttons and other controls appended at the right. Header buttons follow theme changes.
class FrameHeader final : public QWidget
{
    Q_OBJECT
public:
    explicit FrameHeader(const QString& title, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return _title; }
    // A round icon button appended at the right: on the theme's header-button fill when the theme
    // has one; `filled` marks the page's add button (white icon on the fill).
    QToolButton* addIconButton(const QString& ligature, const QString& toolTip, bool filled = false);
    void addWidget(QWidget* widget);

private:
    struct IconButton
    {
        QToolButton* button;
        QString ligature;
        bool filled;
    };

    void _updateButtonIcons();

    QLabel* _title;
    QHBoxLayout* _layout;
    QList<IconButton> _buttons;
};
