#pragma once
// A strip of equal square images side by side in one bitmap (toolbar and
// tree images), cut into icons with magenta as the transparent colour.

#include <QIcon>
#include <QString>
#include <QVector>

// The icons of the strip, `size` pixels square, left to right; none when the
// bitmap cannot be read.
QVector<QIcon> LoadImageStrip(const QString& file, int size = 16);

// The strip's icon at `index`; a null icon (nothing drawn) outside the strip.
QIcon StripIcon(const QVector<QIcon>& strip, int index);
