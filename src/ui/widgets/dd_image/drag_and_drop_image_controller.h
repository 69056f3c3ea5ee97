#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

// Holds the bytes of one image for a DragAndDropImage and tells its owner of every change through
// changed(). The owner reads value() to persist the image and writes it to show a stored one.
// UI thread only.
class DragAndDropImageController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DragAndDropImageController)

public:
    // The largest photo a drop hands over; larger files are refused before they are read.
    static constexpr qint64 kMaxImageBytes = 5 * 1024 * 1024;

    explicit DragAndDropImageController(QObject* parent = nullptr);

    const std::optional<QByteArray>& imageData() const { return _imageData; }
    void setImageData(QByteArray data);

    // Standard Base64 (RFC 4648, padded) of the image, or nothing without one.
    std::optional<QString> value() const;
    // Text that is not Base64 leaves no image.
    void setValue(const QString& base64);

signals:
    // After every write of the image, even of the same bytes.
    void changed();

private:
    std::optional<QByteArray> _imageData;
};
