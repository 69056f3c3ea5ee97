/*
 * Shows the controller's image in a square frame and replaces it with a file dropped on it. A drop
 * starts _readDropped, which reads the file on a pool thread and then, back in the widget, hands
 * the bytes to the controller or tells the user why not. The picture itself changes only through
 * the controller's changed signal, which runs _rebuild to decode the bytes and choose what
 * paintEvent draws. _dragging drives the border colour, and _dropGeneration lets a newer drop
 * overrule one still being read.
 */
#include "ui/widgets/dd_image/drag_and_drop_image.h"

#include "core/app/app_logger.h"
#include "ui/widgets/dd_image/drag_and_drop_image_controller.h"
#include "ui/widgets/snackbar.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace {

constexpr int kBorderWidth = 2;
constexpr qreal kCornerRadius = 8;
const QColor kDraggingBorder(0x21, 0x96, 0xf3);
const QColor kIdleBorder(0x9e, 0x9e, 0x9e);
const QString kPlaceholderPath = QStringLiteral(":/assets/images/person.png");

Logger logger()
{
    return getLogger(QStringLiteral("DragAndDropImage"));
}

// Carries the outcome from the pool thread back to the widget, so that logging and messages happen
// there. The status starts as Unreadable, so a result that was never filled counts as a failure.
struct ReadResult
{
    enum class Status { Read, TooLarge, Unreadable };
    Status status = Status::Unreadable;
    QByteArray bytes;
    QString error;
};

// Runs on a pool thread: the size is checked before anything is read, so a huge file costs nothing.
ReadResult readImageFile(const QString& path, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return { ReadResult::Status::Unreadable, {}, file.errorString() };
    // Tested apart from a read error so that the user gets a message naming the limit.
    if (file.size() > maxBytes)
        return { ReadResult::Status::TooLarge, {}, {} };
    // The size may grow under us; never read more than one byte past the limit.
    QByteArray bytes = file.read(maxBytes + 1);
    // read() returns an empty array on failure, which looks like an empty file; the error state
    // tells them apart.
    if (file.error() != QFileDevice::NoError)
        return { ReadResult::Status::Unreadable, {}, file.errorString() };
    // Holds when the extra byte was really read, that is, when the file passed the limit after the
    // size check.
    if (bytes.size() > maxBytes)
        return { ReadResult::Status::TooLarge, {}, {} };
    return { ReadResult::Status::Read, std::move(bytes), {} };
}

// A URL ending in a slash has no file name, so the whole URL is shown instead.
QString fileName(const QUrl& url)
{
    const QString name = url.fileName();
    return name.isEmpty() ? url.toDisplayString() : name;
}

} // namespace

DragAndDropImage::DragAndDropImage(DragAndDropImageController* controller, int side, QWidget* parent)
    : QFrame(parent)
    , _controller(controller)
{
    setObjectName(QStringLiteral("dragAndDropImage"));
    setFixedSize(side, side);
    setAcceptDrops(true);
    setAccessibleName(tr("Photo"));
    setToolTip(tr("Drop an image file here (at most %1 MB)")
                   .arg(DragAndDropImageController::kMaxImageBytes / (1024 * 1024)));
    connect(_controller, &DragAndDropImageController::changed, this, &DragAndDropImage::_rebuild);
    // The signal reports later changes only; this call shows what the controller holds already.
    _rebuild();
}

QColor DragAndDropImage::borderColor() const
{
    return _dragging ? kDraggingBorder : kIdleBorder;
}

void DragAndDropImage::dragEnterEvent(QDragEnterEvent* event)
{
    // A drag left unaccepted here brings no drop, so plain text, for example, never reaches
    // dropEvent.
    if (!event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
    _setDragging(true);
}

void DragAndDropImage::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void DragAndDropImage::dragLeaveEvent(QDragLeaveEvent* event)
{
    QFrame::dragLeaveEvent(event);
    _setDragging(false);
}

void DragAndDropImage::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty()) {
        _setDragging(false);
        return;
    }
    // The highlight stays on after the drop and is cleared by _readDropped, so the border shows
    // that a file is being read. Qt sends no drag leave event after a drop.
    event->acceptProposedAction();
    // Only the latest drop may set the image when readings overlap.
    _readDropped(urls.first(), ++_dropGeneration);
}

// The URL is taken by value because the caller's list is gone once the coroutine suspends; a
// reference would dangle after the co_await.
QCoro::Task<void> DragAndDropImage::_readDropped(QUrl url, quint64 generation)
{
    // The widget may be destroyed while the file is being read, and this pointer then turns null.
    QPointer<DragAndDropImage> self(this);
    ReadResult result;
    if (url.isLocalFile()) {
        result = co_await QtConcurrent::run(readImageFile, url.toLocalFile(),
                                            DragAndDropImageController::kMaxImageBytes);
    } else {
        // No reading is started; the default status Unreadable leads to the message below.
        result.error = tr("not a local file");
    }
    // self has to be tested first, since _dropGeneration is a member of the widget. If drops 1 and
    // 2 overlap, the reading for 1 finds the counter at 2 and ends here without an image, a
    // message or dropFinished.
    if (!self || generation != _dropGeneration)
        co_return;

    switch (result.status) {
    case ReadResult::Status::Read:
        // The bytes are passed on undecoded, so a file that is no image still gets this far;
        // _rebuild finds that out.
        if (_controller)
            _controller->setImageData(std::move(result.bytes));
        break;
    case ReadResult::Status::TooLarge:
        logger().warning(QStringLiteral("Photo refused, larger than %1 bytes: %2")
                             .arg(DragAndDropImageController::kMaxImageBytes)
                             .arg(url.toDisplayString()));
        showSnackbar(this,
                     tr("%1 is larger than %2 MB; the photo was not changed.")
                         .arg(fileName(url))
                         .arg(DragAndDropImageController::kMaxImageBytes / (1024 * 1024)));
        break;
    case ReadResult::Status::Unreadable:
        logger().warning(
            QStringLiteral("Dropped file not read: %1: %2").arg(url.toDisplayString(), result.error));
        showSnackbar(this, tr("Could not read %1; the photo was not changed.").arg(fileName(url)));
        break;
    }
    // Reached after success and failure alike, so dropFinished means that the reading is over, not
    // that the photo changed.
    _setDragging(false);
    emit dropFinished();
}

void DragAndDropImage::_setDragging(bool dragging)
{
    if (_dragging == dragging)
        return;
    _dragging = dragging;
    update();
}

void DragAndDropImage::_rebuild()
{
    // Starts from the placeholder state, so that an earlier image does not linger when the data is
    // gone or cannot be decoded.
    _image = QPixmap();
    _shown = Shown::Placeholder;
    if (_controller && _controller->imageData()) {
        QImage image;
        if (image.loadFromData(*_controller->imageData())) {
            _image = QPixmap::fromImage(std::move(image));
            _shown = Shown::Image;
        } else {
            _shown = Shown::NotAnImage;
        }
    }
    // Covers both missing and undecodable data; in the second case the placeholder is drawn
    // faintly behind the text.
    if (_image.isNull())
        _image = QPixmap(kPlaceholderPath);
    update();
}

void DragAndDropImage::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    // A pen is centred on its path, so moving in by half its width keeps the whole 2-wide stroke
    // within the widget.
    const QRectF frame = QRectF(rect()).adjusted(kBorderWidth / 2.0, kBorderWidth / 2.0, -kBorderWidth / 2.0,
                                                 -kBorderWidth / 2.0);
    QPainterPath clip;
    clip.addRoundedRect(frame, kCornerRadius, kCornerRadius);

    const QRect inner = rect().adjusted(kBorderWidth, kBorderWidth, -kBorderWidth, -kBorderWidth);
    if (!_image.isNull()) {
        painter.save();
        painter.setClipPath(clip);
        if (_shown == Shown::Image) {
            // Scaled to device pixels and drawn at the logical size, which keeps it sharp on
            // high-density screens. With 96 logical pixels inside the border and a ratio of 2, a
            // square image is scaled to 192 pixels and drawn 96 wide. Small images are enlarged as
            // well.
            const QPixmap scaled = _image.scaled(inner.size() * devicePixelRatioF(), Qt::KeepAspectRatio,
                                                 Qt::SmoothTransformation);
            const QSizeF size = QSizeF(scaled.size()) / devicePixelRatioF();
            const QRectF target(inner.center().x() - size.width() / 2.0 + 0.5,
                                inner.center().y() - size.height() / 2.0 + 0.5, size.width(), size.height());
            painter.drawPixmap(target, scaled, QRectF(scaled.rect()));
        } else {
            // The placeholder keeps its own size unless the box is smaller.
            QSize size = _image.size();
            if (size.width() > inner.width() || size.height() > inner.height())
                size.scale(inner.size(), Qt::KeepAspectRatio);
            QRect target(QPoint(), size);
            target.moveCenter(inner.center());
            if (_shown == Shown::NotAnImage)
                painter.setOpacity(0.35);
            painter.drawPixmap(target, _image);
        }
        // Ends the clipping and the reduced opacity, so that the text and the border are drawn in
        // full.
        painter.restore();
    }

    if (_shown == Shown::NotAnImage) {
        QFont font = painter.font();
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(inner, Qt::AlignCenter | Qt::TextWordWrap, tr("Not an image"));
    }

    // Drawn last, so that the border covers the edge of the picture.
    painter.setPen(QPen(borderColor(), kBorderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame, kCornerRadius, kCornerRadius);
}
