// Draws the application's pictures: simple vector icons, one PNG per name in
// names.txt, chosen by the words in the name (arrow, play, mic, wifi_lock_3,
// ..._pressed, ...), and writes ../resources.qrc listing them with the
// string tables. The PNGs are checked in; run this again after changing a
// name or a drawing:
//
//   g++ -std=c++20 -fPIC draw-images.cpp -o /tmp/draw-images \
//       $(pkg-config --cflags --libs Qt6Gui)
//   QT_QPA_PLATFORM=offscreen /tmp/draw-images resources/images
//
// Not part of the build.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextStream>

#include <cmath>
#include <cstdio>

namespace {

// Turns each name in names.txt into a picture by testing it for words: sizeOf picks the canvas,
// draw picks the shape, and toneOf the usual colour. In draw the first matching test wins, so the
// order of its branches is part of the rules, and narrow words must stand before the wider words
// they contain. The shape functions scale with the width of the rectangle they get and mostly
// leave their pen and brush set, so each caller sets its own before drawing. main gives every
// picture a fresh painter, saves the PNG, and writes the resource list only after all pictures are
// saved.
const QColor kAccent(0, 129, 226);
const QColor kGrey(149, 149, 149);
const QColor kDark(74, 74, 74);
const QColor kRed(224, 77, 62);
const QColor kGreen(52, 199, 89);

// Finds the word anywhere in the name and ignores case, so a short word also matches inside longer
// ones: "play" is found in "btn_playback_next". Check a new word against the whole of names.txt.
bool has(const QString &name, const char *word)
{
    return name.contains(QLatin1String(word), Qt::CaseInsensitive);
}

// "On" variants (pressed, selected, checked, on, click, highlight, enable)
// draw in the accent colour, the others in grey; "cs" variants are white for
// dark tool bars.
QColor toneOf(const QString &n)
{
    // Unlike has(), this match minds case, which is why both "pressed" and "Pressed" are listed.
    // The underscores in "_on$" and "_on_" keep "icon" and "online" from counting as on.
    static const QRegularExpression on(QStringLiteral(
        "(pressed|selected|_checked|_on$|_on_|click|highlight|_enable|Pressed|SelectedOn|SmallOn|Tap)"));
    // Tested before "_cs", so a pressed tool bar button turns accent blue instead of staying
    // white.
    if (on.match(n).hasMatch())
        return kAccent;
    if (has(n, "_cs"))
        return Qt::white;
    return kDark;
}

// Round caps reach half the pen's width beyond the end points, so lines drawn near the edge need
// that much room.
QPen pen(const QColor &c, double w)
{
    QPen p(c, w);
    p.setCapStyle(Qt::RoundCap);
    p.setJoinStyle(Qt::RoundJoin);
    return p;
}

// Drawn pointing right around the centre of r, then turned clockwise by angleDeg: 90 points down,
// 180 left, -90 up. In a 48-wide box s is 10.56, so the tip lies about 6 right of the centre and
// the arms reach about 13 above and below it.
void chevron(QPainter &p, const QRectF &r, double angleDeg, const QColor &c)
{
    // Saving and restoring keeps the shift and the turn from moving whatever the caller draws
    // next.
    p.save();
    p.translate(r.center());
    p.rotate(angleDeg);
    const double s = r.width() * 0.22;
    p.setPen(pen(c, r.width() * 0.09));
    p.drawPolyline(
        QPolygonF({ QPointF(-s * 0.6, -s * 1.2), QPointF(s * 0.6, 0), QPointF(-s * 0.6, s * 1.2) }));
    p.restore();
}

// A filled arrowhead with the same angles as chevron. In a 48-wide box s is 14.4: the tip lies
// 14.4 from the centre and the back edge 10.1 on the other side. The branch for next and previous
// relies on that reach to meet its bar.
void triangle(QPainter &p, const QRectF &r, double angleDeg, const QColor &c)
{
    p.save();
    p.translate(r.center());
    p.rotate(angleDeg);
    const double s = r.width() * 0.3;
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(QPolygonF({ QPointF(-s * 0.7, -s), QPointF(s, 0), QPointF(-s * 0.7, s) }));
    p.restore();
}

// Gives clockwise degrees for chevron and triangle, which both point right at 0. A name with no
// direction word also gets 0, so "icon_go" points right.
double directionOf(const QString &n)
{
    // Before "back": "btn_playback_next" points forwards.
    if (has(n, "next"))
        return 0;
    // Before "back" too: "back_to_top" has both words and must point up.
    if (has(n, "up") || has(n, "top"))
        return -90;
    if (has(n, "down") || has(n, "drop"))
        return 90;
    if (has(n, "left") || has(n, "back") || has(n, "last") || has(n, "prev"))
        return 180;
    return 0;
}

void speaker(QPainter &p, const QRectF &r, const QColor &c, bool on)
{
    // The shape is laid out on a 48-unit grid, and u is one unit in pixels. Only the width of r is
    // used, not its position: the shape starts at the painter's origin, so a caller that wants it
    // elsewhere must translate the painter first. The other functions that compute u mostly work
    // the same way.
    const double u = r.width() / 48.0;
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(QPolygonF({ QPointF(8 * u, 18 * u), QPointF(16 * u, 18 * u), QPointF(26 * u, 9 * u),
        QPointF(26 * u, 39 * u), QPointF(16 * u, 30 * u), QPointF(8 * u, 30 * u) }));
    p.setBrush(Qt::NoBrush);
    p.setPen(pen(c, 3 * u));
    if (on) {
        // Arc angles are in sixteenths of a degree, counter-clockwise from three o'clock. Starting
        // at -60 and spanning 120 gives a wave that opens to the right, level with the cone.
        p.drawArc(QRectF(20 * u, 14 * u, 14 * u, 20 * u), -60 * 16, 120 * 16);
        p.drawArc(QRectF(20 * u, 8 * u, 22 * u, 32 * u), -60 * 16, 120 * 16);
    } else {
        p.drawLine(QPointF(31 * u, 18 * u), QPointF(41 * u, 30 * u));
        p.drawLine(QPointF(41 * u, 18 * u), QPointF(31 * u, 30 * u));
    }
}

void microphone(QPainter &p, const QRectF &r, const QColor &c)
{
    const double u = r.width() / 48.0;
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(18 * u, 6 * u, 12 * u, 22 * u), 6 * u, 6 * u);
    p.setBrush(Qt::NoBrush);
    p.setPen(pen(c, 3 * u));
    // The lower half of the ellipse, from nine o'clock through six o'clock. Its lowest point is at
    // 34 units, where the stem begins.
    p.drawArc(QRectF(12 * u, 12 * u, 24 * u, 22 * u), 180 * 16, 180 * 16);
    p.drawLine(QPointF(24 * u, 34 * u), QPointF(24 * u, 42 * u));
    p.drawLine(QPointF(17 * u, 42 * u), QPointF(31 * u, 42 * u));
}

void gear(QPainter &p, const QRectF &r, const QColor &c)
{
    p.save();
    p.translate(r.center());
    const double R = r.width() * 0.34;
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    for (int i = 0; i < 8; ++i) {
        // Turns add up, so each tooth starts again from the unturned state. Without the save and
        // restore the angles would run 0, 45, 135, 270 instead of in steps of 45.
        p.save();
        p.rotate(i * 45);
        p.drawRect(QRectF(-R * 0.18, -R * 1.15, R * 0.36, R * 0.5));
        p.restore();
    }
    // The teeth reach from 0.65 R to 1.15 R and this disc ends at 0.85 R, so it covers their inner
    // ends and joins them into one wheel.
    p.drawEllipse(QPointF(0, 0), R * 0.85, R * 0.85);
    // The hole is painted white, not cut out, so it shows as white on any background.
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(0, 0), R * 0.35, R * 0.35);
    p.restore();
}

void padlock(QPainter &p, const QRectF &r, const QColor &c)
{
    const double u = r.width() / 48.0;
    p.setPen(pen(c, 4 * u));
    p.setBrush(Qt::NoBrush);
    // The top half of the shackle ends at 18 units, the middle of its box. The two short lines
    // carry it down to 22, where the body starts.
    p.drawArc(QRectF(15 * u, 8 * u, 18 * u, 20 * u), 0, 180 * 16);
    p.drawLine(QPointF(15 * u, 18 * u), QPointF(15 * u, 22 * u));
    p.drawLine(QPointF(33 * u, 18 * u), QPointF(33 * u, 22 * u));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(11 * u, 22 * u, 26 * u, 20 * u), 3 * u, 3 * u);
}

void person(QPainter &p, const QRectF &r, const QColor &c)
{
    const double u = r.width() / 48.0;
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(24 * u, 16 * u), 8 * u, 8 * u);
    QPainterPath body;
    body.moveTo(8 * u, 42 * u);
    // Both control points lie 14 units above the base, and a curve like this rises three quarters
    // of that, so the shoulders peak at 31.5 units, clear of the head, which ends at 24.
    body.cubicTo(8 * u, 28 * u, 40 * u, 28 * u, 40 * u, 42 * u);
    body.closeSubpath();
    p.drawPath(body);
}

void bell(QPainter &p, const QRectF &r, const QColor &c)
{
    const double u = r.width() / 48.0;
    QPainterPath path;
    path.moveTo(10 * u, 36 * u);
    path.lineTo(38 * u, 36 * u);
    path.cubicTo(33 * u, 30 * u, 36 * u, 10 * u, 24 * u, 9 * u);
    path.cubicTo(12 * u, 10 * u, 15 * u, 30 * u, 10 * u, 36 * u);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(path);
    p.drawEllipse(QPointF(24 * u, 40 * u), 4 * u, 4 * u);
}

void envelope(QPainter &p, const QRectF &r, const QColor &c)
{
    const double u = r.width() / 48.0;
    p.setPen(pen(c, 3 * u));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(7 * u, 12 * u, 34 * u, 24 * u), 3 * u, 3 * u);
    p.drawPolyline(QPolygonF({ QPointF(8 * u, 14 * u), QPointF(24 * u, 26 * u), QPointF(40 * u, 14 * u) }));
}

void camera(QPainter &p, const QRectF &r, const QColor &c)
{
    const double u = r.width() / 48.0;
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(6 * u, 14 * u, 36 * u, 24 * u), 4 * u, 4 * u);
    p.drawRect(QRectF(17 * u, 10 * u, 14 * u, 6 * u));
    // White first, then a smaller disc in the body's colour, which leaves a white ring as the
    // lens.
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(24 * u, 26 * u), 7 * u, 7 * u);
    p.setBrush(c);
    p.drawEllipse(QPointF(24 * u, 26 * u), 4 * u, 4 * u);
}

// Draws a dot and three arcs and darkens the first level of them; the rest stay light grey. Level
// 3 gives the dot and two arcs, level 0 leaves all four grey, and 4 or more darkens all.
void wifi(QPainter &p, const QRectF &r, int level, bool locked)
{
    const double u = r.width() / 48.0;
    const QPointF base(24 * u, 40 * u);
    for (int i = 0; i < 4; ++i) {
        // For the arcs i is 1 to 3, so the radii are 11, 19 and 27 units around the dot. The
        // largest reaches up to 13 units from the top, which keeps its thick line inside the box.
        const double rad = (3 + i * 8) * u;
        p.setPen(pen(i < level ? kDark : QColor(200, 200, 200), 4 * u));
        p.setBrush(Qt::NoBrush);
        if (i == 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(level > 0 ? kDark : QColor(200, 200, 200));
            p.drawEllipse(base, 4 * u, 4 * u);
            continue;
        }
        p.drawArc(QRectF(base.x() - rad, base.y() - rad, 2 * rad, 2 * rad), 45 * 16, 90 * 16);
    }
    if (locked) {
        p.save();
        // padlock draws from the painter's origin, so the painter is moved rather than the
        // rectangle. At 18 units wide the badge ends at the right edge of a 48-unit box.
        p.translate(30 * u, 26 * u);
        padlock(p, QRectF(0, 0, 18 * u, 18 * u), kDark);
        p.restore();
    }
}

void cross(QPainter &p, const QRectF &r, const QColor &c)
{
    // Measured from the corners of r, so unlike the grid-based shapes this one follows the
    // rectangle's position. The margin is 14.4 in a 48-wide box.
    const double m = r.width() * 0.3;
    p.setPen(pen(c, r.width() * 0.08));
    p.drawLine(r.topLeft() + QPointF(m, m), r.bottomRight() - QPointF(m, m));
    p.drawLine(QPointF(r.right() - m, r.top() + m), QPointF(r.left() + m, r.bottom() - m));
}

void tick(QPainter &p, const QRectF &r, const QColor &c)
{
    const double u = r.width() / 48.0;
    p.setPen(pen(c, 4.5 * u));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({ QPointF(13 * u, 25 * u), QPointF(21 * u, 33 * u), QPointF(36 * u, 16 * u) }));
}

// A ring around the mode number. draw passes the first number in the name, or 0 when there is
// none.
void fisheyeMode(QPainter &p, const QRectF &r, int mode, const QColor &c)
{
    const double u = r.width() / 48.0;
    p.setPen(pen(c, 2.5 * u));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r.center(), 16 * u, 16 * u);
    QFont f;
    f.setPixelSize(int(14 * u));
    f.setBold(true);
    p.setFont(f);
    p.setPen(c);
    p.drawText(r, Qt::AlignCenter, QString::number(mode));
}

void background(QPainter &p, const QRectF &r, const QColor &top, const QColor &bottom)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(r, g);
}

// Letters are a tenth of the height: 66 pixels on a 667-high page, 15 on a 150-high banner. An
// empty caption leaves just the gradient.
void page(QPainter &p, const QRectF &r, const QString &caption)
{
    background(p, r, QColor(0, 129, 226), QColor(0, 70, 140));
    QFont f;
    f.setPixelSize(int(r.height() / 10));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, caption);
}

// The fallback for names no other branch knows: a rounded frame with up to two initials. A name
// like "btn_wide_angle" loses its prefix and shows "WA"; a single word shows one letter.
void generic(QPainter &p, const QRectF &r, const QString &n, const QColor &c)
{
    const double u = r.width() / 48.0;
    p.setPen(pen(c, 3 * u));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(6 * u, 6 * u, -6 * u, -6 * u), 8 * u, 8 * u);
    QString letters;
    // remove() changes the string it is called on, so it works on a copy of n. The underscore
    // after the prefix is optional, so "img" is dropped from a name written as one word too.
    for (const QString &part : QString(n)
                                   .remove(QRegularExpression(QStringLiteral("^(btn|icon|img|tab)_?")))
                                   .split(QRegularExpression(QStringLiteral("[_\\-]")), Qt::SkipEmptyParts)) {
        letters += part.left(1).toUpper();
        if (letters.size() == 2)
            break;
    }
    QFont f;
    f.setPixelSize(int(16 * u));
    f.setBold(true);
    p.setFont(f);
    p.drawText(r, Qt::AlignCenter, letters);
}

// Size in points of each picture; icons are 48 x 48.
QSize sizeOf(const QString &n)
{
    // The words tested here come back near the top of draw, which fills the canvas chosen here.
    // Change both together: a word added in one place alone gives an icon on a page-sized canvas
    // or a page squeezed into 48 x 48.
    if (has(n, "introduction") || n == QLatin1String("AppLaunchImage") || n == QLatin1String("bg_login"))
        return QSize(375, 667);
    // Only a lower-case "ad" at the very start counts, so "btn_add" keeps the icon size.
    if (n.startsWith(QLatin1String("ad")) || has(n, "mainTopBG"))
        return QSize(375, 150);
    if (has(n, "deviceFace") || has(n, "ptzx_picture") || has(n, "VideoOverlay"))
        return QSize(160, 90);
    if (has(n, "mainListBG") || has(n, "ptzx_bg") || has(n, "ptzxset_bg") || has(n, "gesture_pwd_bg"))
        return QSize(120, 120);
    if (has(n, "buttonBG") || has(n, "btn_normal_bg") || has(n, "btnSaveBG"))
        return QSize(120, 44);
    if (has(n, "cellButtonLine") || has(n, "qr_line"))
        return QSize(120, 2);
    if (has(n, "Point"))
        return QSize(12, 12);
    if (has(n, "radar"))
        return QSize(200, 200);
    // Many branches of draw use fixed coordinates from 0 to 48, such as the bars of the pause
    // sign, so names that reach them must get this size.
    return QSize(48, 48);
}

void draw(QPainter &p, const QString &n, const QSize &size)
{
    const QRectF r(QPointF(0, 0), QSizeF(size));
    const QColor tone = toneOf(n);
    static const QRegularExpression digit(QStringLiteral("(\\d+)"));
    const auto number = digit.match(n);
    // The first run of digits in the name: 3 for "wifi_lock_3". It serves as page number,
    // advertisement number, fisheye mode or signal level, depending on the branch.
    const int num = number.hasMatch() ? number.captured(1).toInt() : 0;

    if (has(n, "introduction") || n == QLatin1String("AppLaunchImage") || n == QLatin1String("bg_login"))
        return page(p, r, has(n, "introduction") ? QString::number(num) : QString());
    if (n.startsWith(QLatin1String("ad")))
        return page(p, r, n == QLatin1String("adBg") ? QString() : QStringLiteral("AD %1").arg(num));
    if (has(n, "mainTopBG"))
        return background(p, r, kAccent, QColor(0, 100, 180));
    if (has(n, "mainListBG") || has(n, "ptzx_bg") || has(n, "ptzxset_bg") || has(n, "gesture_pwd_bg"))
        return background(p, r, QColor(245, 245, 245), QColor(225, 225, 225));
    if (has(n, "buttonBG") || has(n, "btn_normal_bg") || has(n, "btnSaveBG")) {
        p.setPen(Qt::NoPen);
        // darker(130) divides the brightness by 1.3, so a pressed button keeps the hue of the
        // normal one.
        p.setBrush(has(n, "Pressed") ? kAccent.darker(130) : kAccent);
        return p.drawRoundedRect(r, 6, 6);
    }
    if (has(n, "cellButtonLine") || has(n, "qr_line"))
        return p.fillRect(r, has(n, "qr") ? kGreen : QColor(228, 228, 228));
    if (has(n, "Point") || has(n, "online")) {
        p.setPen(Qt::NoPen);
        // "red" decides first, then "online_on" gives green; a plain point or any other online
        // mark is grey. The dot's radius is 40 % of the canvas: 4.8 on a 12-pixel point, 19.2 on
        // an icon.
        p.setBrush(has(n, "red") ? kRed : has(n, "online_on") ? kGreen : kGrey);
        return p.drawEllipse(r.center(), r.width() * 0.4, r.height() * 0.4);
    }
    if (has(n, "deviceFace") || has(n, "ptzx_picture") || has(n, "VideoOverlay")) {
        background(p, r, QColor(60, 60, 60), QColor(30, 30, 30));
        // Centres a 48 x 48 camera on the 160 x 90 picture: the centre (80, 45) less 24 each way
        // puts its corner at (56, 21).
        p.translate(r.center() - QPointF(24, 24));
        return camera(p, QRectF(0, 0, 48, 48), QColor(120, 120, 120));
    }
    if (has(n, "radar")) {
        p.setPen(pen(kAccent, 2));
        // The brush is see-through, so on the plain radar the inner disc, painted over the outer
        // one, comes out denser. The radii are 98 and 50 on the 200-pixel canvas. The fan is a pie
        // from 60 to 120 degrees, which points straight up.
        p.setBrush(QColor(0, 129, 226, has(n, "fan") ? 90 : 30));
        if (has(n, "fan"))
            return p.drawPie(r.adjusted(2, 2, -2, -2), 60 * 16, 60 * 16);
        p.drawEllipse(r.adjusted(2, 2, -2, -2));
        return p.drawEllipse(r.adjusted(50, 50, -50, -50));
    }
    if (n == QLatin1String("whiteMask")) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        return p.drawEllipse(r.adjusted(2, 2, -2, -2));
    }
    if (has(n, "AlarmAreaColor")) {
        // The alarm-area grid's cell as it lies over the picture: the
        // cell's colour (red or black at 20 %) over a mid-grey picture,
        // inside its white border; seen on the editor's white panel too.
        p.fillRect(r, QColor(128, 128, 128));
        // An alpha of 51 out of 255 is the 20 %. Over the grey, red gives about (153, 102, 102)
        // and black about (102, 102, 102).
        p.fillRect(r, has(n, "un") ? QColor(0, 0, 0, 51) : QColor(255, 0, 0, 51));
        p.setPen(QPen(Qt::white, 3));
        p.setBrush(Qt::NoBrush);
        // A pen paints half its width on either side of the line, so an inset of 1.5 keeps the
        // whole 3-pixel border inside the picture.
        return p.drawRect(r.adjusted(1.5, 1.5, -1.5, -1.5));
    }
    if (n.startsWith(QLatin1String("fisheye_")) || n.startsWith(QLatin1String("camtype_")))
        return fisheyeMode(p, r, num, has(n, "selected") ? kAccent : kDark);
    if (n == QLatin1String("logo")) {
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        p.drawEllipse(r.adjusted(2, 2, -2, -2));
        // Moves the 32-pixel camera in by (48 - 32) / 2 = 8 so that it sits in the middle of the
        // disc.
        p.translate(8, 8);
        return camera(p, QRectF(0, 0, 32, 32), Qt::white);
    }
    // Takes the locked pictures as well, which must not reach the plain padlock branch further
    // down. A name without a number shows an empty signal.
    if (has(n, "wifi_"))
        return wifi(p, r, num, has(n, "wifi_lock"));
    if (has(n, "signle")) {
        // A single choice: a ring, filled in the middle when chosen.
        const bool on = has(n, "_checked");
        p.setPen(pen(on ? kAccent : kGrey, 3));
        p.setBrush(Qt::white);
        p.drawEllipse(r.adjusted(8, 8, -8, -8));
        if (on) {
            p.setPen(Qt::NoPen);
            p.setBrush(kAccent);
            p.drawEllipse(r.adjusted(15, 15, -15, -15));
        }
        return;
    }
    // "btn_signal_checked" and "_uncheck" are the lists' selection boxes
    // (select all, a found device): boxes below, never signal bars.
    if (has(n, "HUD_YES") || has(n, "Selected") || has(n, "checked") || has(n, "uncheck")
        || has(n, "imgToSelect") || has(n, "record_selected") || has(n, "record_unselect")) {
        // The underscore in "_checked" matters: "unchecked" contains "checked" but not "_checked",
        // so it stays off.
        const bool on = has(n, "YES") || has(n, "SelectedOn") || has(n, "SmallOn") || has(n, "_checked")
            || has(n, "highlight") || has(n, "record_selected");
        p.setPen(pen(on ? kAccent : kGrey, 3));
        p.setBrush(on ? kAccent : QColor(Qt::white));
        if (has(n, "HUD") || has(n, "Selected"))
            p.drawEllipse(r.adjusted(6, 6, -6, -6));
        else
            p.drawRoundedRect(r.adjusted(8, 8, -8, -8), 5, 5);
        if (on)
            tick(p, r, Qt::white);
        return;
    }
    if (has(n, "HUD_NO")) {
        // Shown on the HUD's near-black panel: a red disc like the success
        // picture's blue one, so the cross stands out.
        p.setPen(pen(kRed, 3));
        p.setBrush(kRed);
        p.drawEllipse(r.adjusted(6, 6, -6, -6));
        return cross(p, r, Qt::white);
    }
    // "delet" covers "delete" as well as "deleting".
    if (has(n, "close") || has(n, "delet") || has(n, "ImageError") || has(n, "removal"))
        return cross(p, r, has(n, "ImageError") ? kRed : tone);
    // Has to come before the "play" test, which would match this name too and draw a bare triangle
    // without the dark disc. The disc is denser while tapped.
    if (has(n, "PlayButtonOverlay")) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, has(n, "Tap") ? 160 : 110));
        p.drawEllipse(r.adjusted(2, 2, -2, -2));
        return triangle(p, r, 0, Qt::white);
    }
    if (has(n, "sound_on") || has(n, "sound_cs") || has(n, "SoundEnable"))
        return speaker(p, r, tone, true);
    if (has(n, "sound_off") || has(n, "mute"))
        return speaker(p, r, tone, false);
    if (has(n, "mic"))
        return microphone(p, r, has(n, "mic_on") ? kRed : tone);
    if (has(n, "screenshot") || has(n, "AlbumManager"))
        return camera(p, r, tone);
    if (has(n, "recording") || has(n, "icon_record")) {
        p.setPen(pen(tone, 3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(r.adjusted(8, 8, -8, -8));
        p.setPen(Qt::NoPen);
        // Compared as a whole name, so a longer name that merely begins with btn_recording keeps
        // its tone unless it also says "click".
        p.setBrush(has(n, "click") || n == QLatin1String("btn_recording") ? kRed : tone);
        return p.drawEllipse(r.adjusted(15, 15, -15, -15));
    }
    // These three, pause and stop are tested before "play", because player button names such as
    // "btn_playback_next" contain that word as well.
    if (has(n, "next") || has(n, "last") || has(n, "prev")) {
        const double dir = directionOf(n);
        // The triangle points at the bar: |< back, >| forwards.
        const double shift = dir == 0 ? -6 : 6;
        // Both sides move by the same amount, so the triangle keeps its size. Forwards its centre
        // is at 18 and its tip at 32.4, touching the bar at 33; backwards the centre is at 30 and
        // the tip at 15.6, beside the bar at 15.
        triangle(p, r.adjusted(shift, 0, shift, 0), dir, tone);
        p.setPen(pen(tone, 4));
        const double x = dir == 0 ? 33 : 15;
        return p.drawLine(QPointF(x, 15), QPointF(x, 33));
    }
    if (has(n, "pause")) {
        p.setPen(Qt::NoPen);
        p.setBrush(tone);
        p.drawRoundedRect(QRectF(14, 12, 7, 24), 2, 2);
        return p.drawRoundedRect(QRectF(27, 12, 7, 24), 2, 2);
    }
    if (has(n, "stop")) {
        p.setPen(Qt::NoPen);
        p.setBrush(has(n, "pressed") ? kAccent : kRed);
        return p.drawRoundedRect(r.adjusted(13, 13, -13, -13), 3, 3);
    }
    if (has(n, "play"))
        return triangle(p, r, 0, tone);
    if (has(n, "ptz_") || has(n, "advance_"))
        return triangle(p, r, directionOf(n), tone);
    if (has(n, "Arrow") || has(n, "arrow") || has(n, "back") || has(n, "icon_go") || has(n, "btn_go"))
        return chevron(p, r, directionOf(n), has(n, "blue") ? kAccent : tone);
    // Before "flag", since "drop_flag" contains that word and would otherwise become a flag on a
    // pole.
    if (has(n, "dropdown") || has(n, "drop_flag"))
        return triangle(p, r, 90, tone);
    if (has(n, "close_flag"))
        return triangle(p, r, -90, tone);
    if (has(n, "flag")) {
        p.setPen(pen(tone, 3));
        p.drawLine(QPointF(14, 8), QPointF(14, 42));
        p.setPen(Qt::NoPen);
        p.setBrush(tone);
        return p.drawPolygon(QPolygonF({ QPointF(15, 9), QPointF(38, 16), QPointF(15, 24) }));
    }
    if (has(n, "invisible") || has(n, "visible")) {
        p.setPen(pen(tone, 3));
        p.setBrush(Qt::NoBrush);
        QPainterPath eye;
        eye.moveTo(6, 24);
        // The curve goes only halfway to its control point, so the lids peak at 15 and 33, not at
        // 6 and 42.
        eye.quadTo(24, 6, 42, 24);
        eye.quadTo(24, 42, 6, 24);
        p.drawPath(eye);
        p.drawEllipse(QPointF(24, 24), 5, 5);
        // "invisible" contains "visible", so both names draw the eye and only this test adds the
        // stroke through it.
        if (has(n, "invisible"))
            p.drawLine(QPointF(10, 38), QPointF(38, 10));
        return;
    }
    if (has(n, "rotate")) {
        p.setPen(pen(tone, 3.5));
        p.setBrush(Qt::NoBrush);
        p.drawArc(r.adjusted(10, 10, -10, -10), 30 * 16, 300 * 16);
        // The arc starts at 30 degrees, near (36, 17). The small arrowhead is centred close by,
        // and its 60-degree turn follows the circle's direction there, so the arrow runs
        // clockwise.
        return triangle(p, QRectF(26, 6, 16, 16), 60, tone);
    }
    if (has(n, "setting") || has(n, "config") || has(n, "helpsetting") || has(n, "softwar"))
        return gear(p, r, tone);
    if (has(n, "cloud")) {
        p.setPen(Qt::NoPen);
        p.setBrush(has(n, "disable") ? kGrey : kAccent);
        // The discs end at 37, and so does the rectangle that fills the gap between them, which
        // gives the cloud a flat base. With no pen the overlaps leave no seams.
        p.drawEllipse(QPointF(18, 28), 9, 9);
        p.drawEllipse(QPointF(27, 22), 11, 11);
        p.drawEllipse(QPointF(34, 29), 8, 8);
        return p.drawRect(QRectF(18, 28, 16, 9));
    }
    if (has(n, "qr")) {
        p.setPen(pen(tone, 3));
        p.setBrush(Qt::NoBrush);
        for (const QPointF &o : { QPointF(8, 8), QPointF(26, 8), QPointF(8, 26) })
            p.drawRect(QRectF(o, QSizeF(14, 14)));
        p.setPen(Qt::NoPen);
        p.setBrush(tone);
        return p.drawRect(QRectF(28, 28, 10, 10));
    }
    if (has(n, "lock") || has(n, "pwd") || has(n, "password") || has(n, "protection"))
        return padlock(p, r, tone);
    if (has(n, "user") || has(n, "account") || has(n, "face"))
        return person(p, r, tone);
    if (has(n, "alarm") || has(n, "Notice"))
        return bell(p, r, has(n, "imgAlarm") ? kRed : tone);
    if (has(n, "message") || has(n, "msg"))
        return envelope(p, r, has(n, "msg_on") ? kAccent : tone);
    if (has(n, "download")) {
        // "false" is a failed download and "successful" a finished one; other names keep the tone.
        const QColor c = has(n, "false") ? kRed : has(n, "successful") ? kGreen : tone;
        p.setPen(pen(c, 3.5));
        p.drawLine(QPointF(24, 8), QPointF(24, 30));
        p.drawPolyline(QPolygonF({ QPointF(15, 22), QPointF(24, 31), QPointF(33, 22) }));
        return p.drawPolyline(
            QPolygonF({ QPointF(9, 32), QPointF(9, 40), QPointF(39, 40), QPointF(39, 32) }));
    }
    if (has(n, "add")) {
        p.setPen(pen(tone, 4));
        p.drawLine(QPointF(24, 10), QPointF(24, 38));
        return p.drawLine(QPointF(10, 24), QPointF(38, 24));
    }
    if (has(n, "popedit")) {
        p.setPen(pen(tone, 4));
        return p.drawLine(QPointF(12, 36), QPointF(36, 12));
    }
    if (has(n, "more")) {
        p.setPen(Qt::NoPen);
        p.setBrush(tone);
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QPointF(12 + i * 12, 24), 4, 4);
        return;
    }
    if (has(n, "tab_device"))
        return camera(p, r, tone);
    if (has(n, "tab_video")) {
        p.setPen(pen(tone, 3));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(8, 12, -8, -12), 3, 3);
        return triangle(p, r.adjusted(6, 6, -6, -6), 0, tone);
    }
    if (has(n, "network") || has(n, "net_") || has(n, "IPconfig")) {
        p.setPen(pen(tone, 3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(r.adjusted(8, 8, -8, -8));
        p.drawEllipse(r.adjusted(17, 8, -17, -8));
        return p.drawLine(QPointF(8, 24), QPointF(40, 24));
    }
    if (has(n, "datetime") || has(n, "zone")) {
        p.setPen(pen(tone, 3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(r.adjusted(8, 8, -8, -8));
        return p.drawPolyline(QPolygonF({ QPointF(24, 14), QPointF(24, 24), QPointF(31, 29) }));
    }
    if (has(n, "update") || has(n, "upgrade") || has(n, "version") || has(n, "back_to_top")) {
        p.setPen(pen(tone, 3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(r.adjusted(8, 8, -8, -8));
        return chevron(p, r, -90, tone);
    }
    if (has(n, "exit")) {
        p.setPen(pen(tone, 3.5));
        p.setBrush(Qt::NoBrush);
        // Starts at 120 degrees and spans 300, which leaves a gap of 60 degrees at the top for the
        // upright bar.
        p.drawArc(r.adjusted(10, 10, -10, -10), 120 * 16, 300 * 16);
        return p.drawLine(QPointF(24, 8), QPointF(24, 24));
    }
    generic(p, r, n, tone);
}

} // namespace

int main(int argc, char **argv)
{
    // Text drawing needs the application object for its fonts, so it must exist before the first
    // picture is drawn.
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QFile list(dir + QStringLiteral("/names.txt"));
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "no names.txt in %s\n", qPrintable(dir));
        return 1;
    }
    QStringList written;
    QTextStream in(&list);
    while (!in.atEnd()) {
        const QString name = in.readLine().trimmed();
        // Blank lines and lines that start with # are skipped, so names.txt can hold notes.
        if (name.isEmpty() || name.startsWith(QLatin1Char('#')))
            continue;
        const QSize size = sizeOf(name);
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds whatever was in memory, so it must be cleared, or the parts no shape
        // covers would show noise instead of transparency.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        draw(painter, name, size);
        // Finishes the drawing before the image is saved.
        painter.end();
        const QString file = name + QStringLiteral(".png");
        // One failed write stops the run. The pictures saved so far stay on disk, and
        // resources.qrc is left as it was.
        if (!image.save(dir + QLatin1Char('/') + file)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
        written << file;
    }

    // The resource list beside the folders: every picture and string table.
    QFile qrc(dir + QStringLiteral("/../resources.qrc"));
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate))
        return 1;
    QTextStream out(&qrc);
    out << "<!DOCTYPE RCC>\n<!-- Written by images/draw-images.cpp: pictures and string tables built into "
           "the program. -->\n"
        << "<RCC version=\"1.0\">\n<qresource prefix=\"/\">\n";
    // Sorted so that the list doesn't depend on the order in names.txt, and moving a name there
    // changes nothing here.
    written.sort();
    for (const QString &file : written)
        out << "  <file>images/" << file << "</file>\n";
    // The string tables come from the folder's contents, so after adding a JSON file there,
    // running the tool again is enough to list it.
    const QStringList tables
        = QDir(dir + QStringLiteral("/../strings")).entryList({ QStringLiteral("*.json") }, QDir::Files);
    for (const QString &table : tables)
        out << "  <file>strings/" << table << "</file>\n";
    out << "</qresource>\n</RCC>\n";
    std::printf("%lld pictures\n", static_cast<long long>(written.size()));
    return 0;
}
