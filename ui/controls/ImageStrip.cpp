/*
 * Cuts a bitmap into square icons of one size, left to right, with the mask made by BitmapMask
 * applied before cutting.
 */
#include "ui/controls/ImageStrip.h"

#include "ui/base/BitmapMask.h"

#include <QPixmap>

QVector<QIcon> LoadImageStrip(const QString& file, int size)
{
    BitmapMask strip;
    strip.image = QImage(file);
    strip.CreateMask();
    QVector<QIcon> icons;
    if (strip.IsNull() || size <= 0)
        return icons;
    // A partial slice at the right end is dropped: a 40-pixel-wide strip with size 16 gives two
    // icons.
    for (int x = 0; x + size <= strip.width; x += size)
        icons.push_back(QIcon(strip.Transparent().copy(x, 0, size, size)));
    return icons;
}

QIcon StripIcon(const QVector<QIcon>& strip, int index)
{
    return index >= 0 && index < strip.size() ? strip[index] : QIcon();
}
