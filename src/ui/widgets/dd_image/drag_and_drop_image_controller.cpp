/*
 * Keeps one image as raw bytes and converts to and from Base64 at the edges, storing before it
 * emits changed() so that listeners read the new state.
 */
#include "ui/widgets/dd_image/drag_and_drop_image_controller.h"

DragAndDropImageController::DragAndDropImageController(QObject* parent)
    : QObject(parent)
{ }

void DragAndDropImageController::setImageData(QByteArray data)
{
    _imageData = std::move(data);
    emit changed();
}

std::optional<QString> DragAndDropImageController::value() const
{
    if (!_imageData)
        return std::nullopt;
    return QString::fromLatin1(_imageData->toBase64());
}

void DragAndDropImageController::setValue(const QString& base64)
{
    // Decoding is strict: one invalid character rejects the whole text instead of being skipped.
    auto decoded = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (decoded)
        _imageData = std::move(*decoded);
    else
        _imageData.reset();
    emit changed();
}
