#include "theme/app_icon.h"

#include "themed_host.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace quillmar;

// Every icon is shipped and draws as one shape in the colour it is asked for: a missing or
// multi-coloured file shows here.
TEST(AppIcon, EveryIconDrawsInItsTint)
{
    const QColor tint = QColor::fromRgba(0xFF3E6BFF);
    for (const AppIcon icon : allAppIcons) {
        SCOPED_TRACE(static_cast<int>(icon));
        const QImage image = appIconPixmap(icon, 24, tint).toImage();
        ASSERT_EQ(image.size(), QSize(24, 24));
        int covered = 0;
        int clear = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                QColor pixel = image.pixelColor(x, y);
                if (pixel.alpha() == 0) {
                    ++clear;
                    continue;
                }
                ++covered;
                if (pixel.alpha() >= 128) {   // fainter edge pixels lose precision when unpremultiplied
                    pixel.setAlpha(255);
                    EXPECT_TRUE(quillmar::test::near(pixel, tint)) << x << "," << y;
                }
            }
        }
        EXPECT_GT(covered, 20);
        EXPECT_GT(clear, 20);
    }
}

TEST(AppIcon, ScalesWithTheDevicePixelRatio)
{
    const QPixmap pixmap = appIconPixmap(AppIcon::lock, 16, Qt::red, 2.0);
    EXPECT_EQ(pixmap.size(), QSize(32, 32));
    EXPECT_EQ(pixmap.deviceIndependentSize(), QSizeF(16, 16));
}
