// The photo album folder: a picture saved comes back pixel for pixel from the
// file, lists in order, and deletes; paths outside the album are refused; a
// run that keeps its data apart (the demo) keeps the album there too.
#include "platform/PhotoAlbum.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>

using platform::PhotoAlbum;

TEST(PhotoAlbum, SaveListReadBackDelete)
{
    // The album has to lie in the test's temporary home, or the saves and deletions below would
    // touch real pictures.
    EXPECT_TRUE(PhotoAlbum::folder().startsWith(QString::fromStdString(wqtest::tempHome())))
        << PhotoAlbum::folder().toStdString();
    QImage picture(64, 48, QImage::Format_RGB32);
    // The red and green steps stay within a byte (63 * 4 = 252, 47 * 5 = 235), and neighbouring
    // pixels differ, so a shifted, swapped or lossy picture would not compare equal.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            picture.setPixel(x, y, qRgb(x * 4, y * 5, (x + y) % 256));

    bool saved = false;
    QString path;
    PhotoAlbum::saveImage(picture, [&](bool ok, const QString &p) {
        saved = ok;
        path = p;
    });
    // The callback sets `path` last, so a path that is no longer empty means `saved` is set too.
    ASSERT_TRUE(wqtest::waitUntil([&] { return !path.isEmpty(); }));
    EXPECT_TRUE(saved);
    EXPECT_TRUE(path.startsWith(PhotoAlbum::folder()));
    // QImage compares the format as well as the pixels, and the file may load in another one.
    const QImage back = QImage(path).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(back, picture);

    std::vector<QString> listed;
    bool listedDone = false;
    PhotoAlbum::listImages([&](const std::vector<QString> &paths) {
        listed = paths;
        listedDone = true;
    });
    ASSERT_TRUE(wqtest::waitUntil([&] { return listedDone; }));
    EXPECT_NE(std::find(listed.begin(), listed.end(), path), listed.end());

    // -1 means no answer yet; the callback's bool turns it into 0 or 1, which tells a refusal from
    // silence.
    int deleted = -1;
    PhotoAlbum::deleteImage(path, [&](bool ok) { deleted = ok; });
    ASSERT_TRUE(wqtest::waitUntil([&] { return deleted >= 0; }));
    EXPECT_EQ(deleted, 1);
    EXPECT_FALSE(QFile::exists(path));
}

TEST(PhotoAlbum, RefusesWhatItCannotSaveOrDoesNotHold)
{
    EXPECT_TRUE(PhotoAlbum::saveImageNow(QImage()).isEmpty());
    const QString outside = QString::fromStdString(wqtest::tempHome()) + "/outside.png";
    // The file really exists, so the refusal comes from where it lies and not from its absence.
    QImage(4, 4, QImage::Format_RGB32).save(outside);
    EXPECT_FALSE(PhotoAlbum::deleteImageNow(outside));
    EXPECT_TRUE(QFile::exists(outside));
    // This path begins with the album folder's own text yet climbs out of it, so comparing
    // prefixes alone would let it through.
    EXPECT_FALSE(PhotoAlbum::deleteImageNow(PhotoAlbum::folder() + "/../outside.png"));
    EXPECT_FALSE(PhotoAlbum::deleteImageNow(PhotoAlbum::folder() + "/missing.png"));
}

TEST(PhotoAlbum, ARunThatKeepsItsDataApartKeepsItsAlbumThereToo)
{
    const QString apart = QString::fromStdString(wqtest::tempHome()) + QStringLiteral("/demo/pictures");
    const QString usual = PhotoAlbum::folder();
    PhotoAlbum::setPicturesFolder(apart);
    EXPECT_EQ(PhotoAlbum::folder(), apart + QStringLiteral("/WQCamera"));
    const QString saved = PhotoAlbum::saveImageNow(QImage(8, 8, QImage::Format_RGB32));
    EXPECT_TRUE(saved.startsWith(apart + QLatin1Char('/'))) << saved.toStdString();
    EXPECT_TRUE(PhotoAlbum::deleteImageNow(saved));
    // The folder is shared by the whole process; an empty one brings back the usual place for
    // later tests.
    PhotoAlbum::setPicturesFolder({});
    EXPECT_EQ(PhotoAlbum::folder(), usual);
}
