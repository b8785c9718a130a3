// Fuzzes the pictures the client decodes from stored or downloaded bytes
// (QImage::fromData and Qt's image readers behind it): the face pictures of
// the device rows and of the cloud store, the launch advertisement kept in
// the settings, an alarm's picture as Base64 text, and a downloaded face
// picture that is checked before it is stored. The first byte picks the
// road; the picture is drawn once into a small image as a screen would.
#include "FuzzSupport.h"

#include "app/alarms/AlarmMessage.h"
#include "app/stores/StorePictures.h"

#include <QByteArray>
#include <QImage>
#include <QPainter>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::privateHome();
    fuzzsupport::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t road = data[0] % 3;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    QImage picture;
    if (road == 0) {
        if (const auto decoded = StorePictures::decode(bytes))
            picture = *decoded;
    } else if (road == 1) {
        picture = alarmPictureFromBase64(bytes.toStdString());
    } else {
        picture = QImage::fromData(bytes);
    }
    if (picture.isNull())
        return 0;
    QImage shown(32, 32, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&shown);
    painter.drawImage(shown.rect(), picture);
    return 0;
}
