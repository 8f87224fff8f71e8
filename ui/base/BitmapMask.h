#pragma once
// A picture drawn transparently: every pixel of the key colour lets the
// background show through.

#include <QImage>
#include <QPixmap>

#include <cstdint>

class QPainter;
class QPoint;

struct BitmapMask {
    uint32_t key = 0xFF00FF;   // COLORREF of the transparent colour
    int width = 0;
    int height = 0;
    QImage image;              // key-coloured pixels turn black in CreateMask
    QImage mask;               // one bit per pixel: 1 where the key colour was

    // Builds the mask from the image set before and blackens the key pixels.
    void CreateMask();
    bool IsNull() const { return image.isNull(); }
    // The image with the key pixels transparent.
    const QPixmap& Transparent() const { return transparent_; }
    void Draw(QPainter& painter, const QPoint& at) const;

private:
    QPixmap transparent_;
};
