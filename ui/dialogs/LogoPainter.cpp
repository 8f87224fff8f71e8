/*
 * Paints the logo centred across a widget and reports the height it reserves.
 */
#include "ui/dialogs/LogoPainter.h"

#include "ui/base/BitmapMask.h"

#include <QPainter>
#include <QWidget>

void PaintDialogLogo(QWidget& widget, const BitmapMask* logo)
{
    if (!logo || logo->IsNull())
        return;
    QPainter painter(&widget);
    logo->Draw(painter, QPoint((widget.width() - logo->width) / 2, kLogoTop));
}

int DialogLogoSpace(const BitmapMask* logo)
{
    // A logo 40 high reserves 20 + 40 + 12 = 72; a missing or null logo reserves 0.
    return logo && !logo->IsNull() ? kLogoTop + logo->height + 12 : 0;
}
