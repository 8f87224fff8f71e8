/*
 * Turns an image and a key colour into a one-bit mask and a pixmap whose key pixels are
 * transparent. CreateMask must run after image and key are set; Draw draws nothing until it has.
 */
#include "ui/base/BitmapMask.h"

#include "ui/base/Colorref.h"

#include <QBitmap>
#include <QPainter>

void BitmapMask::CreateMask()
{
    width = image.width();
    height = image.height();
    // A null image leaves width and height at 0 and clears the mask and pixmap.
    if (image.isNull()) {
        mask = QImage();
        transparent_ = QPixmap();
        return;
    }
    // RGB32 lets each scan line be read as one QRgb per pixel.
    image = image.convertToFormat(QImage::Format_RGB32);
    const QRgb keyRgb = ColorFromColorref(key).rgb();
    mask = QImage(width, height, QImage::Format_MonoLSB);
    mask.setColor(0, qRgb(0, 0, 0));
    mask.setColor(1, qRgb(255, 255, 255));
    // This is the inverse of mask: color1 marks the pixels the pixmap keeps visible.
    QImage opaque(width, height, QImage::Format_MonoLSB);
    opaque.setColor(0, Qt::color0);
    opaque.setColor(1, Qt::color1);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Only the RGB bits are compared, so alpha never affects the match.
            const bool isKey = (line[x] & 0xFFFFFF) == (keyRgb & 0xFFFFFF);
            mask.setPixel(x, y, isKey ? 1 : 0);
            opaque.setPixel(x, y, isKey ? 0 : 1);
            if (isKey)
                line[x] = qRgb(0, 0, 0);
        }
    }
    transparent_ = QPixmap::fromImage(image);
    transparent_.setMask(QBitmap::fromImage(opaque));
}

void BitmapMask::Draw(QPainter& painter, const QPoint& at) const
{
    if (!transparent_.isNull())
        painter.drawPixmap(at, transparent_);
}
