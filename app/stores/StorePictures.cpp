// Encoded pictures of the local stores; see StorePictures.h.
#include "app/stores/StorePictures.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

namespace StorePictures {

// No picture and a failed write both give empty bytes; bytes written before a failure are dropped,
// so a partial picture is not returned.
QByteArray encode(const std::shared_ptr<const QImage> &image, const char *format, int quality)
{
    if (!image || image->isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(*image))
        return {};
    return bytes;
}

std::shared_ptr<const QImage> decode(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return nullptr;
    // The format is detected from the bytes themselves, so PNG and JPEG need no hint.
    QImage image = QImage::fromData(bytes);
    if (image.isNull())
        return nullptr;
    return std::make_shared<const QImage>(std::move(image));
}

} // namespace StorePictures
