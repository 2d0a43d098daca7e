// The drag image: a 40 x 20 picture gives a 40 x 20 image whose black pixels are transparent,
// placed at the pointer less the hot spot while a drag runs.
#include <gtest/gtest.h>

#include "platform/graphics/Brush.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Image.h"
#include "schematic_window/popups/SchDragImage.h"

// Draws a small picture in memory, builds a drag image from it and checks in turn its size, its
// keyed pixels, its place during a drag and the case of no picture.
TEST(SchDragImage, BlackIsTransparentAndTheSizeIsThePictures)
{
    gdip::Bitmap picture(40, 20, gdip::PixelFormat32bppARGB);
    {
        // The inner scope destroys the Graphics before the drag image reads the bitmap, so the
        // drawing is finished by then.
        gdip::Graphics g(&picture);
        g.Clear(gdip::Color(0xFF000000));
        gdip::SolidBrush red{gdip::Color(0xFFFF0000)};
        // Red covers x 10 to 29 and y 5 to 14: the probe at (15, 10) lies inside, both corner
        // probes stay on black.
        g.FillRectangle(&red, 10, 5, 20, 10);
    }
    CSchDragImage image(&picture);
    ASSERT_NE(image.GetImage(), nullptr);
    EXPECT_EQ(image.GetWidth(), 40);
    EXPECT_EQ(image.GetHeight(), 20);
    EXPECT_EQ(image.GetImage()->GetWidth(), 40u);
    EXPECT_EQ(image.GetImage()->GetHeight(), 20u);
    struct Probe {
        int x, y;
        gdip::ARGB colour;
    };
    for (const Probe& p : {Probe{0, 0, 0x00000000}, Probe{39, 19, 0x00000000}, Probe{15, 10, 0xFFFF0000}}) {
        SCOPED_TRACE(p.x);
        gdip::Color c;
        image.GetImage()->GetPixel(p.x, p.y, &c);
        EXPECT_EQ(c.GetA(), gdip::Color(p.colour).GetA());
        // A transparent pixel's colour bits are left open; only its alpha counts.
        if (c.GetA()) {
            EXPECT_EQ(c.GetValue(), p.colour);
        }
    }

    // Pointer less hot spot: 100 - 5 = 95 and 50 - 3 = 47.
    image.BeginDrag(nullptr, CPoint(5, 3), CPoint(100, 50));
    EXPECT_TRUE(image.IsDragging());
    EXPECT_EQ(image.GetImagePosition(), CPoint(95, 47));
    image.EndDrag();
    EXPECT_FALSE(image.IsDragging());

    CSchDragImage empty(nullptr);
    EXPECT_EQ(empty.GetImage(), nullptr);
    EXPECT_EQ(empty.GetWidth(), 0);
}
