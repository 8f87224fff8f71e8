#pragma once
// A small 24-bit raster for drawing the program's bitmaps at build time.
// Colours are 0xRRGGBB; (0, 0) is the top-left pixel.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace art {

class Canvas {
public:
    Canvas(int width, int height, uint32_t fill);

    int Width() const { return width_; }
    int Height() const { return height_; }

    void Set(int x, int y, uint32_t colour);
    // The colour of a pixel; 0 outside the picture.
    uint32_t At(int x, int y) const;
    void FillRect(int x, int y, int w, int h, uint32_t colour);
    void Frame(int x, int y, int w, int h, uint32_t colour);
    void FillEllipse(int cx, int cy, int rx, int ry, uint32_t colour);
    void Line(int x0, int y0, int x1, int y1, uint32_t colour, int thickness = 1);
    void FillPolygon(const std::vector<std::pair<int, int>>& points, uint32_t colour);
    // Capital letters, digits and a few signs of a 5 x 7 pixel font, each
    // font pixel drawn as a scale x scale square; returns the pen's new x.
    int Text(int x, int y, const std::string& text, uint32_t colour, int scale = 1);
    static int TextWidth(const std::string& text, int scale = 1);

    // The whole picture as a Windows bitmap file (BITMAPINFOHEADER, 24 bits,
    // bottom-up rows padded to four bytes).
    std::string ToBmp() const;

private:
    int width_;
    int height_;
    std::vector<uint32_t> pixels_;
};

} // namespace art
