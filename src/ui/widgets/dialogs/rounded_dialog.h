#pragma once

#include <QDialog>
#include <QPoint>

class QFrame;
class QVBoxLayout;

// A modal, frameless dialog of a fixed box size drawn as a surface with corners rounded at 16.
// It can be dragged by any part of its surface that does not take the mouse itself; Escape
// closes it. Deleted when closed.
class RoundedDialog : public QDialog
{
    Q_OBJECT
public:
    RoundedDialog(const QSize& boxSize, QWidget* parent);

    static constexpr int cornerRadius = 16;

protected:
    // Where subclasses put their content.
    QVBoxLayout* contentLayout() const { return _contentLayout; }

    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QFrame* _surface;
    QVBoxLayout* _contentLayout;
    QPoint _dragOffset;
    bool _dragging = false;
};
