/*
 * Keeps a picture as one 0xRRGGBB value per pixel in row-major order and draws on it with simple
 * shapes and a small bitmap font, then writes it out as a BMP. Every drawing call ends in Set,
 * which drops pixels outside the canvas, so shapes may run past any edge.
 */
#include "ui/res/art/Canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

namespace art {
namespace {

// 5 x 7 glyphs, one string per row, '#' for ink.
const std::map<char, std::vector<const char*>>& Glyphs()
{
    static const std::map<char, std::vector<const char*>> glyphs = {
        {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
        {'D', {"#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "}},
        {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
        {'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
        {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
        {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
        {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
        {'N', {"#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"}},
        {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
        {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
        {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
        {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
        {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
        {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
        {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
        {'$', {"  #  ", " ####", "# #  ", " ### ", "  # #", "#### ", "  #  "}},
        {' ', {"     ", "     ", "     ", "     ", "     ", "     ", "     "}},
    };
    return glyphs;
}

} // namespace

Canvas::Canvas(int width, int height, uint32_t fill)
    : width_(width), height_(height), pixels_(size_t(width) * height, fill)
{
}

uint32_t Canvas::At(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    return pixels_[size_t(y) * size_t(width_) + size_t(x)];
}

void Canvas::Set(int x, int y, uint32_t colour)
{
    if (x >= 0 && y >= 0 && x < width_ && y < height_)
        pixels_[size_t(y) * width_ + x] = colour;
}

void Canvas::FillRect(int x, int y, int w, int h, uint32_t colour)
{
    // A width or height of 0 or below draws nothing.
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            Set(i, j, colour);
}

void Canvas::Frame(int x, int y, int w, int h, uint32_t colour)
{
    FillRect(x, y, w, 1, colour);
    FillRect(x, y + h - 1, w, 1, colour);
    FillRect(x, y, 1, h, colour);
    FillRect(x + w - 1, y, 1, h, colour);
}

void Canvas::FillEllipse(int cx, int cy, int rx, int ry, uint32_t colour)
{
    // The 0.5 added to each squared radius keeps a zero radius from dividing by zero and widens
    // the edge slightly. With rx = ry = 0 one pixel is set; with rx = ry = 1 the four neighbours
    // join it, but the diagonals, at 1/1.5 + 1/1.5, stay out.
    for (int j = -ry; j <= ry; ++j)
        for (int i = -rx; i <= rx; ++i)
            if (double(i * i) / (rx * rx + 0.5) + double(j * j) / (ry * ry + 0.5) <= 1.0)
                Set(cx + i, cy + j, colour);
}

void Canvas::Line(int x0, int y0, int x1, int y1, uint32_t colour, int thickness)
{
    // One step per pixel along the longer axis: from (0, 0) to (3, 1) there are 3 steps, t = 0,
    // 1/3, 2/3, 1, giving x = 0, 1, 2, 3 and y = 0, 0, 1, 1.
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int s = 0; s <= steps; ++s) {
        const double t = steps ? double(s) / steps : 0.0;
        const int x = int(std::lround(x0 + (x1 - x0) * t));
        const int y = int(std::lround(y0 + (y1 - y0) * t));
        // Each point is a square with sides of length thickness; for an even thickness the extra
        // pixel falls to the right and below, as (2 - 1) / 2 is 0.
        FillRect(x - (thickness - 1) / 2, y - (thickness - 1) / 2, thickness, thickness, colour);
    }
}

void Canvas::FillPolygon(const std::vector<std::pair<int, int>>& points, uint32_t colour)
{
    // Even-odd rule, sampled at pixel centres.
    for (int y = 0; y < height_; ++y) {
        const double py = y + 0.5;
        for (int x = 0; x < width_; ++x) {
            const double px = x + 0.5;
            bool inside = false;
            // j trails i, so each pass tests the edge from the previous vertex to the current one,
            // and the last vertex closes back to the first.
            for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
                const double xi = points[i].first, yi = points[i].second;
                const double xj = points[j].first, yj = points[j].second;
                // A crossing counts when the edge straddles the row's centre line and meets it to
                // the right of the pixel centre.
                if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi)
                    inside = !inside;
            }
            if (inside)
                Set(x, y, colour);
        }
    }
}

int Canvas::Text(int x, int y, const std::string& text, uint32_t colour, int scale)
{
    for (char c : text) {
        auto it = Glyphs().find(c);
        if (it != Glyphs().end())
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col)
                    if (it->second[row][col] == '#')
                        FillRect(x + col * scale, y + row * scale, scale, scale, colour);
        // Characters missing from the glyph table still advance the pen, leaving a blank cell.
        x += 6 * scale;
    }
    return x;
}

int Canvas::TextWidth(const std::string& text, int scale)
{
    // Each glyph takes six columns, with the trailing gap of the last one dropped: at scale 2, six
    // characters are 6 × 6 × 2 − 2 = 70 pixels.
    return text.empty() ? 0 : int(text.size()) * 6 * scale - scale;
}

std::string Canvas::ToBmp() const
{
    // Rows are padded to a multiple of four bytes: a width of 5 gives 15 bytes, rounded up to 16.
    const int rowBytes = (width_ * 3 + 3) & ~3;
    const uint32_t imageSize = uint32_t(rowBytes) * height_;
    const uint32_t offset = 14 + 40;
    std::string out;
    auto u16 = [&](uint32_t v) { out.push_back(char(v & 0xFF)); out.push_back(char(v >> 8 & 0xFF)); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
    out += "BM";
    u32(offset + imageSize);
    u32(0);
    u32(offset);
    u32(40);
    u32(uint32_t(width_));
    // A positive height marks the rows as stored bottom-up, which is why the loop below starts at
    // the last row.
    u32(uint32_t(height_));
    u16(1);
    u16(24);
    u32(0);
    u32(imageSize);
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    for (int y = height_ - 1; y >= 0; --y) {
        for (int x = 0; x < width_; ++x) {
            const uint32_t c = pixels_[size_t(y) * width_ + x];
            // Each pixel is written as blue, green, red.
            out.push_back(char(c & 0xFF));
            out.push_back(char(c >> 8 & 0xFF));
            out.push_back(char(c >> 16 & 0xFF));
        }
        out.append(size_t(rowBytes - width_ * 3), '\0');
    }
    return out;
}

} // namespace art
