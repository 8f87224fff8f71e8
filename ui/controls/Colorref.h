#pragma once
// Colours are written as Windows COLORREF values (0x00BBGGRR) throughout the
// client; this is the one place they become Qt colours.

#include <QColor>

#include <cstdint>

QColor ColorFromColorref(uint32_t colorref);
