#pragma once
// Pictures from the bytes of a whole ".bmp" file held in memory. The headers
// are checked before any pixel is read: a file whose sizes, offsets or pixel
// format do not add up gives no picture.

#include <QImage>

#include <optional>
#include <string_view>

std::optional<QImage> BitmapFromDib(std::string_view bytes);
