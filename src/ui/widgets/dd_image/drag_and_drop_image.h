#pragma once

#include "ui/widgets/dd_image/drag_and_drop_image_controller.h"

#include <QFrame>
#include <QPixmap>
#include <QPointer>
#include <QUrl>
#include <qcoro/qcorotask.h>

// A square picture area: the controller's image, or a placeholder picture when there is none.
// Files dropped onto it are read off the UI thread; the first one's bytes go to the controller,
// unless the file cannot be read or is larger than the controller's limit, which the user is told
// in a brief message. Bytes that are no image are handed over all the same; the area then shows
// the placeholder marked "Not an image". The controller belongs to the owner and must outlive
// the area.
class DragAndDropImage final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DragAndDropImage)

public:
    static constexpr int kDefaultSide = 300;

    enum class Shown { Placeholder, Image, NotAnImage };

    explicit DragAndDropImage(DragAndDropImageController* controller, int side = kDefaultSide,
                              QWidget* parent = nullptr);

    DragAndDropImageController* controller() const { return _controller; }
    bool dragging() const { return _dragging; }
    Shown shown() const { return _shown; }
    // The colour of the border as it is drawn now.
    QColor borderColor() const;

signals:
    // A drop has been handled, whether or not it changed the image.
    void dropFinished();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void _setDragging(bool dragging);
    void _rebuild();
    QCoro::Task<void> _readDropped(QUrl url, quint64 generation);

    QPointer<DragAndDropImageController> _controller;
    bool _dragging = false;
    Shown _shown = Shown::Placeholder;
    QPixmap _image;
    quint64 _dropGeneration = 0;
};
