#pragma once
// Dialogs that show the main logo draw it centred across their width, this
// far from the top.

struct BitmapMask;
class QWidget;

inline constexpr int kLogoTop = 20;

// Paints the logo onto the widget (call from its paintEvent).
void PaintDialogLogo(QWidget& widget, const BitmapMask* logo);
// Height the logo takes from the top of the dialog, gap below included.
int DialogLogoSpace(const BitmapMask* logo);
