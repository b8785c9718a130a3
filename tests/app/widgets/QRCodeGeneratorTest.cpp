// The QR picture generator: module size and quiet zone, orientation, and
// the picture read back by zbarimg as the independent check.
#include "app/widgets/QRCodeGenerator.h"

#include "WidgetTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

struct Symbol {
    int width = 0;
    std::vector<bool> dark; // row by row
};

// The symbol libqrencode makes for the text with the generator's settings.
Symbol symbolOf(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    std::unique_ptr<QRcode, void (*)(QRcode *)> code(
        QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1), QRcode_free);
    Symbol s;
    if (!code)
        return s;
    s.width = code->width;
    for (int k = 0; k < s.width * s.width; ++k)
        s.dark.push_back(code->data[k] & 1);
    return s;
}

bool isDarkPixel(const QImage &image, int x, int y)
{
    const QColor c = image.pixelColor(x, y);
    return c.alpha() == 255 && c.red() == 0 && c.green() == 0 && c.blue() == 0;
}

bool isClearPixel(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y).alpha() == 0;
}

// Whether the 7 x 7 modules from (row, col) show a finder pattern: dark
// ring, light ring, dark 3 x 3 core.
bool finderAt(const QImage &image, double a, int row, int col)
{
    for (int i = 0; i < 7; ++i) {
        for (int j = 0; j < 7; ++j) {
            const int ring = std::max(std::abs(i - 3), std::abs(j - 3));
            const bool expectDark = ring != 2;
            const int x = int((col + j + 3 + 0.5) * a);
            const int y = int((row + i + 3 + 0.5) * a);
            if (isDarkPixel(image, x, y) != expectDark)
                return false;
        }
    }
    return true;
}

// The picture on white, as a person would see it, written for zbarimg.
QString decodeWithZbar(const QImage &picture, const std::string &name)
{
    QImage onWhite(picture.size(), QImage::Format_RGB32);
    onWhite.fill(Qt::white);
    QPainter p(&onWhite);
    p.drawImage(0, 0, picture);
    p.end();
    const std::string path = wqtest::saveImage(onWhite, name);
    if (path.empty())
        return QStringLiteral("<not written>");
    const auto r = widgetstest::runTool(QStringLiteral("zbarimg"),
        { QStringLiteral("--quiet"), QStringLiteral("--raw"), QStringLiteral("-Sbinary"),
            QString::fromStdString(path) });
    if (!r.ran || r.exitCode != 0)
        return QStringLiteral("<zbarimg failed>");
    QByteArray out = r.out;
    if (out.endsWith('\n'))
        out.chop(1);
    return QString::fromUtf8(out);
}

} // namespace

TEST(QRCodeGenerator, ShortTextIsVersionOneWithTenPixelModulesInsideTheQuietZone)
{
    const QString text = QStringLiteral("WQ-1234567");
    const QImage image = QRCodeGenerator::qrImageForString(text, 270);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(270, 270));
    EXPECT_TRUE(image.hasAlphaChannel());
    const Symbol symbol = symbolOf(text);
    ASSERT_EQ(symbol.width, 21);
    EXPECT_FLOAT_EQ(QRCodeGenerator::moduleSize(21, 270), 10.0f);
    wqtest::saveImage(image, "QRCodeGenerator");

    // Every pixel is either fully dark or fully clear; dark only from 30 to 240.
    for (int y = 0; y < 270; ++y) {
        for (int x = 0; x < 270; ++x) {
            const bool inside = x >= 30 && x < 240 && y >= 30 && y < 240;
            if (!inside)
                ASSERT_TRUE(isClearPixel(image, x, y)) << x << "," << y;
            else
                ASSERT_TRUE(isClearPixel(image, x, y) || isDarkPixel(image, x, y)) << x << "," << y;
        }
    }
    // Module by module as the encoder made it, row 0 at the top.
    for (int i = 0; i < 21; ++i)
        for (int j = 0; j < 21; ++j)
            EXPECT_EQ(isDarkPixel(image, 35 + 10 * j, 35 + 10 * i), bool(symbol.dark[size_t(i * 21 + j)]))
                << "module " << i << "," << j;
    // Finders at the top left, top right and bottom left; not mirrored.
    EXPECT_TRUE(finderAt(image, 10, 0, 0));
    EXPECT_TRUE(finderAt(image, 10, 0, 14));
    EXPECT_TRUE(finderAt(image, 10, 14, 0));
    EXPECT_FALSE(finderAt(image, 10, 14, 14));
}

TEST(QRCodeGenerator, PicturesDecodeBackToTheirText)
{
    const struct {
        const char *name;
        QString text;
        double side;
    } cases[] = {
        { "short", QStringLiteral("hello"), 270 },
        { "mixed case address", QStringLiteral("http://127.0.0.1:8080/Add?ID=AbCdEf&type=13"), 300 },
        { "digits", QStringLiteral("12345678901234567890"), 200.7 },
        { "Chinese", QString::fromUtf8("设备 WQ-0042 二维码"), 320 },
        { "long", QString(400, QLatin1Char('x')) + QStringLiteral("END"), 600 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = QRCodeGenerator::qrImageForString(c.text, c.side);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width(), int(c.side));
        const Symbol symbol = symbolOf(c.text);
        ASSERT_GT(symbol.width, 0);
        // The dark area starts three modules in and spans the symbol.
        const double a = QRCodeGenerator::moduleSize(symbol.width, int(c.side));
        int minX = image.width(), maxX = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).alpha() > 0) {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                }
        EXPECT_NEAR(minX, 3 * a, 1.0);
        EXPECT_NEAR(maxX + 1, (symbol.width + 3) * a, 1.0);
        EXPECT_EQ(decodeWithZbar(image, std::string("QRCodeGenerator-") + c.name), c.text);
    }
}

TEST(QRCodeGenerator, EmptyOrOversizedTextGivesNoPicture)
{
    EXPECT_TRUE(QRCodeGenerator::qrImageForString(QString(), 270).isNull());
    // Level L holds at most 2953 bytes.
    EXPECT_TRUE(QRCodeGenerator::qrImageForString(QString(3000, QLatin1Char('a')), 270).isNull());
    EXPECT_TRUE(QRCodeGenerator::qrImageForString(QStringLiteral("hello"), 0.5).isNull());
}
