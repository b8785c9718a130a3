// Pictures as the local stores keep them: encoded bytes in, shared decoded
// pictures out. Any thread (QImage only, never QPixmap).
#pragma once

#include <QByteArray>

#include <memory>

class QImage;

namespace StorePictures {

// The picture encoded as "PNG" or "JPEG" (quality 0 to 100, -1 for the
// format's default); empty when there is no picture or it cannot be encoded.
QByteArray encode(const std::shared_ptr<const QImage> &image, const char *format, int quality = -1);
// The decoded picture; none for empty bytes or bytes that are no picture.
std::shared_ptr<const QImage> decode(const QByteArray &bytes);

} // namespace StorePictures
