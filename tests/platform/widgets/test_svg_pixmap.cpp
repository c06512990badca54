// SVG artwork drawn beforehand on a second thread: the windows get the very
// pictures they would have drawn themselves.
#include "datalog/data_form.h"
#include "panel/show_form.h"
#include "platform/widgets/svg_pixmap.h"

#include <QImage>
#include <QPixmapCache>

#include <gtest/gtest.h>

namespace ampertrace
{
namespace
{

std::vector<SvgPicture> windowArtwork()
{
    std::vector<SvgPicture> pictures = ShowForm::artwork();
    for (SvgPicture &picture : DataForm::artwork())
        pictures.push_back(std::move(picture));
    return pictures;
}

TEST(SvgPrerendering, PicturesDrawnBeforehandAreTheOnesDrawnOnTheSpot)
{
    const std::vector<SvgPicture> pictures = windowArtwork();
    ASSERT_GE(pictures.size(), 20u); // the panel's face and buttons, the data window's
    ASSERT_EQ(pictures.front().size, QSize(500, 600));

    QPixmapCache::clear();
    std::vector<QImage> onTheSpot;
    for (const SvgPicture &picture : pictures)
        onTheSpot.push_back(svgPixmap(picture.resourcePath, picture.size).toImage());

    QPixmapCache::clear();
    std::vector<QImage> beforehand;
    {
        const SvgPrerendering prerendering(pictures);
        // Asked for in another order than drawn: the last first.
        beforehand.resize(pictures.size());
        for (std::size_t i = pictures.size(); i-- > 0;)
            beforehand[i] = svgPixmap(pictures[i].resourcePath, pictures[i].size).toImage();
    }
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        SCOPED_TRACE(pictures[i].resourcePath.toStdString());
        EXPECT_FALSE(beforehand[i].isNull());
        EXPECT_EQ(beforehand[i], onTheSpot[i]);
    }
}

TEST(SvgPrerendering, WhatWasNotAskedForEndsUpInThePixmapCache)
{
    const std::vector<SvgPicture> pictures = windowArtwork();
    QPixmapCache::clear();
    {
        const SvgPrerendering prerendering(pictures);
        svgPixmap(pictures.back().resourcePath, pictures.back().size);
    } // waits for the thread
    QPixmap cached;
    EXPECT_TRUE(QPixmapCache::find(
        QStringLiteral("ampertrace-svg:%1@500x600@1").arg(pictures.front().resourcePath), &cached));
    EXPECT_EQ(cached.size(), QSize(500, 600));
    // And one made and ended at once has nothing left running.
    {
        const SvgPrerendering ended(pictures);
    }
}

} // namespace
} // namespace ampertrace
