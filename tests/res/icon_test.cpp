/*
 * Checks the icon resource twice over: the raw ICO header bytes of the file behind id 128, then
 * the pixels that loading the same id yields, and that id 129 gives a null icon.
 */
#include "res/res_icon.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

TEST(IconResource, Is32By32In16ColoursAllOpaqueLightGrey) {
    const QString path = ResIconPath(128);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray ico = file.readAll();
    // 6 bytes of directory header and one 16-byte entry; the reads below, up to index 12, rely on
    // them.
    ASSERT_GE(ico.size(), 22);
    // One image in the directory: 32 x 32, 16 colours, 4 bits a pixel.
    EXPECT_EQ(static_cast<uchar>(ico[4]), 1);
    EXPECT_EQ(static_cast<uchar>(ico[6]), 32);
    EXPECT_EQ(static_cast<uchar>(ico[7]), 32);
    EXPECT_EQ(static_cast<uchar>(ico[8]), 16);
    EXPECT_EQ(static_cast<uchar>(ico[12]), 4);

    const QImage image =
        LoadResIcon(128).pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(32, 32));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(image.pixel(x, y), qRgba(192, 192, 192, 255)) << x << "," << y;

    EXPECT_TRUE(LoadResIcon(129).isNull());
}
