// What the album browser's tests share: fixtures saved through the album
// stand-in (4:3 pictures, a 4000x1000 panorama, a 100x80 picture and a 3 s
// H.264 film made with ffmpeg), a delegate over a list of items, a browser
// shown at 320x568 on a manual clock, and a recorder of the items whose
// loading ended.
#pragma once

#include "app/playback/album/GxPhotoBrowser.h"
#include "app/widgets/ImageNames.h"
#include "app/widgets/Localization.h"
#include "app/widgets/UIImageView.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/PhotoAlbum.h"
#include "tests/support/TestFilm.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace albumtest {

// The items a browser asks for: a fixed list, thumbnails only when asked.
class ListDelegate : public GxPhotoBrowserDelegate {
public:
    std::vector<GxPhotoPtr> items;
    bool thumbnails = false;
    std::vector<size_t> displayed; // didDisplayPhotoAtIndex, in order

    size_t numberOfPhotosInPhotoBrowser(GxPhotoBrowser *) override { return items.size(); }
    GxPhotoPtr photoAtIndex(GxPhotoBrowser *, size_t index) override
    {
        return index < items.size() ? items[index] : nullptr;
    }
    bool providesThumbnails() const override { return thumbnails; }
    GxPhotoPtr thumbPhotoAtIndex(GxPhotoBrowser *b, size_t index) override { return photoAtIndex(b, index); }
    void didDisplayPhotoAtIndex(GxPhotoBrowser *, size_t index) override { displayed.push_back(index); }
};

// Counts "GXPHOTO_LOADING_DID_END_NOTIFICATION" per item while it lives.
class EndRecorder {
public:
    EndRecorder()
    {
        token_ = platform::NotificationCenter::defaultCenter().addObserver(GxPhoto::kLoadingDidEndNotification,
            [this](const platform::Notification &n) {
                if (const auto *p = std::any_cast<GxPhotoPtr>(&n.object))
                    ++ends[p->get()];
            });
    }
    int count(const GxPhotoPtr &p) const
    {
        const auto it = ends.find(p.get());
        return it == ends.end() ? 0 : it->second;
    }
    std::map<const GxPhoto *, int> ends;

private:
    platform::NotificationCenter::Token token_;
};

class AlbumTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Localization::load(QStringLiteral("en")));
        QDir(platform::PhotoAlbum::folder()).removeRecursively();
    }
    void TearDown() override
    {
        browser.reset();
        QDir(platform::PhotoAlbum::folder()).removeRecursively();
        Localization::load(QStringLiteral("en"));
    }

    // A picture of w x h with a frame, a cross and colour bands, so that a
    // zoomed part looks different from the whole.
    static QImage picture(int w, int h, QColor colour)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(colour);
        QPainter p(&image);
        for (int i = 0; i < 8; ++i)
            p.fillRect(QRect(i * w / 8, 0, w / 16, h), colour.darker(100 + 15 * i));
        p.setPen(QPen(Qt::white, std::max(2, w / 100)));
        p.drawRect(image.rect().adjusted(2, 2, -3, -3));
        p.drawLine(0, 0, w, h);
        p.drawLine(w, 0, 0, h);
        return image;
    }

    // A 4:3 picture that went through JPEG, saved into the album.
    static QString savePhoto(int w, int h, QColor colour, bool jpeg = true)
    {
        QImage image = picture(w, h, colour);
        if (jpeg) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "JPEG", 90);
            image = QImage::fromData(bytes, "JPEG");
        }
        const QString path = platform::PhotoAlbum::saveImageNow(image);
        EXPECT_FALSE(path.isEmpty());
        return path;
    }

    // A 3 s 320x240 H.264 film (baseline, no B-frames), made once per run
    // and saved into the album.
    static QString saveFilm()
    {
        const QString path = platform::PhotoAlbum::saveVideoNow(wqtest::testFilm(QStringLiteral("album_film.mp4"), 3));
        EXPECT_FALSE(path.isEmpty());
        return path;
    }

    // Items at their own size, so that the scales are the fixtures'.
    static GxPhotoPtr item(const QString &path) { return GxPhoto::photoWithAsset(path, QSize()); }

    // The browser over the delegate's items at 320x568, shown, on pages
    // (the delegate gives no thumbnails unless asked), starting at index.
    GxPhotoBrowser *show(size_t index = 0, QSize size = QSize(320, 568))
    {
        browser = std::make_unique<GxPhotoBrowser>(&delegate);
        browser->setStartOnGrid(true);
        browser->setEnableSwipeToDismiss(false);
        if (options)
            options(browser.get());
        browser->resize(size);
        browser->reloadData();
        browser->setCurrentPhotoIndex(index);
        browser->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(browser.get()));
        return browser.get();
    }

    // The page of an index once its picture shows.
    GxZoomingScrollView *shownPage(size_t index)
    {
        GxZoomingScrollView *page = nullptr;
        EXPECT_TRUE(wqtest::waitUntil([&] {
            page = browser->pageDisplayedAtIndex(index);
            return page && !page->imageView()->image().isNull();
        }));
        return page;
    }

    platform::Clock::Manual clock; // before the browser: its timers count it
    ListDelegate delegate;
    // Options set on each browser show() makes, before it loads.
    std::function<void(GxPhotoBrowser *)> options;
    std::unique_ptr<GxPhotoBrowser> browser;
};

} // namespace albumtest
