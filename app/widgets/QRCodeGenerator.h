// Turns a text into a square picture of its QR code: black modules on a
// transparent ground with a quiet zone of three modules on every side.
// Encoding through libqrencode: the smallest version that fits, error
// correction level L, the 8-bit hint (the encoder still picks numeric and
// alphanumeric segments where they are shorter), case-sensitive, of the
// text's UTF-8 bytes. No shared state: any thread.
#pragma once

#include <QImage>
#include <QString>

#include <qrencode.h>

class QPainter;

struct QRCodeGenerator {
    QRCodeGenerator() = delete;

    // A side x side picture (side truncated to whole pixels), premultiplied
    // ARGB; a null image for an empty text, a side under one pixel, or a
    // text that fits no QR version at level L.
    static QImage qrImageForString(const QString &text, double imageSize);
    // Fills the dark modules in black: module size a = size / (width + 6)
    // (single precision), module (row i, column j) at (a (j + 3), a (i + 3)).
    static void drawQRCode(const QRcode *code, QPainter &context, double size);
    // Module size of a symbol of the given width in a picture of the side.
    static float moduleSize(int symbolWidth, double size);
};
