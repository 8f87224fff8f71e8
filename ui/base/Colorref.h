#pragma once
// Colours are written as Windows COLORREF values (0x00BBGGRR) throughout the
// client; this is the one place they become Qt colours.

#include <QColor>

#include <cstdint>

QColor ColorFromColorref(uint32_t colorref);

// The even rows of the client's own lists (recipients, the auto-completion
// drop-down, the contact browser, the import table) share one tint.
inline constexpr uint32_t kEvenRowColour = 0xFFDEC8;
QColor EvenRowColour();
