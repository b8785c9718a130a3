// QR picture generator; see QRCodeGenerator.h.
#include "app/widgets/QRCodeGenerator.h"

#include <QPainter>
#include <QPainterPath>


#include <cmath>
#include <memory>

namespace {

struct QRcodeFree {
    void operator()(QRcode *code) const { QRcode_free(code); }
};
using QRcodePtr = std::unique_ptr<QRcode, QRcodeFree>;

constexpr int kQuietModules = 3; // each side

} // namespace

float QRCodeGenerator::moduleSize(int symbolWidth, double size)
{
    return float(size) / float(symbolWidth + 2 * kQuietModules);
}

QImage QRCodeGenerator::qrImageForString(const QString &text, double imageSize)
{
    if (text.isEmpty() || !(imageSize >= 1))
        return {};
    const QByteArray utf8 = text.toUtf8();
    // The text's bytes up to a NUL are what the string encoder sees.
    QRcodePtr code(QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1));
    if (!code || code->width <= 0)
        return {};
    const int side = int(imageSize);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Qt's y axis already points down: module row 0 lands at the top.
    drawQRCode(code.get(), painter, side);
    painter.end();
    return image;
}

void QRCodeGenerator::drawQRCode(const QRcode *code, QPainter &context, double size)
{
    if (!code || code->width <= 0 || !code->data)
        return;
    const int n = code->width;
    const float a = moduleSize(n, size);
    QPainterPath modules;
    modules.setFillRule(Qt::WindingFill);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            if (code->data[size_t(i) * size_t(n) + size_t(j)] & 1)
                modules.addRect(QRectF(double(a) * (j + kQuietModules), double(a) * (i + kQuietModules), a, a));
        }
    }
    context.fillPath(modules, Qt::black);
}
