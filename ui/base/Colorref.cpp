/*
 * Unpacks COLORREF values, with red in the low byte and blue in the third, into QColor.
 */
#include "ui/base/Colorref.h"

QColor ColorFromColorref(uint32_t colorref)
{
    return QColor(int(colorref & 0xFF), int(colorref >> 8 & 0xFF), int(colorref >> 16 & 0xFF));
}

QColor EvenRowColour()
{
    return ColorFromColorref(kEvenRowColour);
}
