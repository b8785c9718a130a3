// The product banner: the default picture while it has no products, the
// first product's picture otherwise, across its whole size; products removed
// by record or by index.
#include "app/widgets/ImageLoader.h"
#include "app/widgets/UIImageView.h"
#include "app/widgets/UIWQAdView.h"

#include <gtest/gtest.h>

namespace {

TEST(ProductBanner, ShowsTheFirstProductOrTheDefaultPicture)
{
    UIWQAdView banner;
    banner.setFrame(QRect(0, 44, 320, 120));
    EXPECT_EQ(banner.imageView()->geometry(), QRect(0, 0, 320, 120));
    EXPECT_EQ(banner.imageView()->image(), ImageLoader::imageNamed("adBg.jpg"));
    EXPECT_FALSE(banner.imageView()->image().isNull());

    auto first = std::make_shared<NSWQProductAd>(NSWQProductAd { ImageLoader::imageNamed("ad1.jpg"), {}, {} });
    auto second = std::make_shared<NSWQProductAd>(NSWQProductAd { ImageLoader::imageNamed("ad2.jpg"), {}, {} });
    banner.addProduct(first);
    banner.addProduct(second);
    banner.startAnimate();
    banner.setFrame(QRect(0, 44, 320, 100));
    EXPECT_EQ(banner.imageView()->geometry(), QRect(0, 0, 320, 100));
    EXPECT_EQ(banner.imageView()->image(), first->image);
    EXPECT_FALSE(banner.isAnimating());

    // An equal record is another record; an index outside the list nothing.
    banner.removeProduct(std::make_shared<NSWQProductAd>(*first));
    banner.removeProductAtIndex(2);
    banner.removeProductAtIndex(-1);
    EXPECT_EQ(banner.products().size(), 2u);
    banner.removeProduct(first);
    banner.refreahView();
    EXPECT_EQ(banner.imageView()->image(), second->image);
    banner.removeProductAtIndex(0);
    EXPECT_TRUE(banner.products().empty());
    banner.addProduct(first);
    banner.removeAll();
    banner.refreahView();
    EXPECT_EQ(banner.imageView()->image(), ImageLoader::imageNamed("adBg.jpg"));

    const int generation = banner.animationGeneration();
    banner.stopAnimate();
    EXPECT_EQ(banner.animationGeneration(), generation + 1);
}

} // namespace
