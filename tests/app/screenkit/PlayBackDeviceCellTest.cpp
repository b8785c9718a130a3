// The device-picker row the playback tab and the configuration screen share:
// its geometry at the row sizes they use, and what it shows of a device.
#include "app/screenkit/PlayBackDeviceTableViewCell.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UILabel.h"
#include "WQSDK/connect/WQDevice.h"

#include <QImage>

#include <gtest/gtest.h>

TEST(PlayBackDeviceCell, PartsAtTheRowSizes)
{
    struct Case {
        QSizeF row;
        QRect face, check, label;
    };
    for (const Case &c : {Case{{320, 50}, {10, 0, 63, 50}, {265, 5, 40, 40}, {78, 0, 182, 50}},
                          Case{{280, 36}, {10, 0, 45, 36}, {225, -2, 40, 40}, {60, 0, 160, 36}},
                          // Narrower than face and mark: the label gets no width, never a negative one.
                          Case{{100, 50}, {10, 0, 63, 50}, {45, 5, 40, 40}, {78, 0, 0, 50}}}) {
        PlayBackDeviceTableViewCell cell;
        cell.initInterface(QRectF(QPointF(0, 100), c.row));
        EXPECT_EQ(cell.geometry(), QRect(0, 100, int(c.row.width()), int(c.row.height())));
        EXPECT_EQ(cell.vContainer()->geometry(), QRect(QPoint(0, 0), c.row.toSize()));
        EXPECT_EQ(cell.btnFace()->geometry(), c.face);
        EXPECT_EQ(cell.btnSelect()->geometry(), c.check);
        EXPECT_EQ(cell.lblInfo()->geometry(), c.label);
    }
}

TEST(PlayBackDeviceCell, ShowsNameOrIdFaceAndMark)
{
    PlayBackDeviceTableViewCell cell;
    WQDevice device;
    device.nDevID = 70001234;
    device.strName = std::string("Door");
    device.isSelect = true;
    cell.setLoginInfo(device);
    EXPECT_EQ(cell.lblInfo()->text(), QStringLiteral("Door"));
    EXPECT_TRUE(cell.isChecked());
    EXPECT_FALSE(cell.btnFace()->image().isNull()) << "the stock face stands in";
    const QImage stockMark = cell.btnSelect()->image();

    device.strName = std::string();
    device.isSelect = false;
    QImage face(8, 8, QImage::Format_RGB32);
    face.fill(Qt::red);
    device.imageFace = std::make_shared<const QImage>(face);
    cell.setLoginInfo(device);
    EXPECT_EQ(cell.lblInfo()->text(), QStringLiteral("70001234"));
    EXPECT_FALSE(cell.isChecked());
    EXPECT_NE(cell.btnSelect()->image(), stockMark);
    EXPECT_EQ(cell.btnFace()->image().pixelColor(0, 0), QColor(Qt::red));
}
