/*
 * Checks the BMP file header and info header by hand before passing the bytes to Qt's BMP decoder.
 * Decoding starts only when offsets, dimensions, pixel format and pixel data size all fit inside
 * the buffer.
 */
#include "ui/base/BitmapFile.h"

#include <cstdint>
#include <cstdlib>

namespace {

// The largest width or height accepted.
constexpr int kMaxSide = 16384;

// Reads little-endian values; callers have checked that the bytes are in range.
uint32_t U32(std::string_view b, size_t at)
{
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
           uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}

uint16_t U16(std::string_view b, size_t at)
{
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

bool HeadersAddUp(std::string_view b)
{
    // 14 bytes of file header plus an info header of at least 40 bytes.
    if (b.size() < 14 + 40 || b[0] != 'B' || b[1] != 'M')
        return false;
    const uint64_t offBits = U32(b, 10);
    const uint64_t infoSize = U32(b, 14);
    // Sizes are held in 64 bits, so 14 + infoSize cannot wrap. The info header must fit, and the
    // pixels must start after it and inside the buffer.
    if (infoSize < 40 || 14 + infoSize > b.size() || offBits < 14 + infoSize || offBits >= b.size())
        return false;
    const int32_t width = int32_t(U32(b, 18));
    const int32_t height = int32_t(U32(b, 22));
    const uint16_t planes = U16(b, 26);
    const uint16_t bpp = U16(b, 28);
    const uint32_t compression = U32(b, 30);
    // A negative height marks a top-down bitmap, so only its magnitude is limited.
    if (width <= 0 || width > kMaxSide || height == 0 || std::abs(int64_t(height)) > kMaxSide ||
        planes != 1)
        return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return false;
    // Uncompressed pixels, or bit fields for 16 and 32 bits.
    if (!(compression == 0 || (compression == 3 && (bpp == 16 || bpp == 32))))
        return false;
    // Rows are padded to 4 bytes. For example, width 10 at 24 bits is 240 bits, and (240 + 31) /
    // 32 = 7 words, which is 28 bytes per row.
    const uint64_t rowBytes = ((uint64_t(width) * bpp + 31) / 32) * 4;
    return rowBytes * uint64_t(std::abs(int64_t(height))) <= b.size() - offBits;
}

} // namespace

std::optional<QImage> BitmapFromDib(std::string_view bytes)
{
    if (!HeadersAddUp(bytes))
        return std::nullopt;
    QImage image;
    if (!image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()), "BMP") ||
        image.isNull())
        return std::nullopt;
    return image;
}
