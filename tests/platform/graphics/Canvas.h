// An off-screen canvas for the drawing tests: a white bitmap, a Graphics on it and
// pixel probes in straight ARGB.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/graphics/Graphics.h"

namespace zvtest {

struct Canvas {
    gdip::Bitmap bitmap;
    gdip::Graphics g;

    Canvas(int w, int h, gdip::ARGB background = 0xFFFFFFFF) : bitmap(w, h), g(&bitmap)
    {
        g.Clear(gdip::Color(background));
    }
    gdip::ARGB At(int x, int y) const
    {
        gdip::Color c;
        if (bitmap.GetPixel(x, y, &c) != gdip::Ok)
            return 0xDEADBEEF;
        return c.GetValue();
    }
};

// Each channel within tol of the expected one.
inline ::testing::AssertionResult ColourNear(gdip::ARGB got, gdip::ARGB want, int tol)
{
    for (int shift = 0; shift < 32; shift += 8) {
        int a = int((got >> shift) & 0xFF), b = int((want >> shift) & 0xFF);
        if (std::abs(a - b) > tol) {
            char text[96];
            std::snprintf(text, sizeof text, "got 0x%08X, expected 0x%08X (tolerance %d)", got, want, tol);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

inline bool IsDark(gdip::ARGB c) { return ((c >> 16) & 0xFF) < 100 && ((c >> 8) & 0xFF) < 100 && (c & 0xFF) < 100; }
inline bool IsWhite(gdip::ARGB c) { return (c & 0xFFFFFF) == 0xFFFFFF; }

}  // namespace zvtest
