// Device contexts and brushes (gdi.cpp), for the window class and the text drawing. Lock
// held for all of these.
#pragma once
#include <cstddef>
#include <cstdint>
#include "compat/win32/window_table.h"
#include "windows.h"

namespace compat {

HDC NewWindowDC(HWND window);
bool FreeWindowDC(HDC dc);
// Colour of a GDI brush handle (stock or solid) as B, G, R, X; false for a null brush.
bool BrushColour(HBRUSH brush, uint32_t* colour);

// The pixels a DC draws into: a window's client pixels (top row first) or a selected DIB.
struct DcPixels {
  uint32_t* pixels = nullptr;
  int width = 0, height = 0;
  bool bottomUp = false;
  Window* window = nullptr;
  uint32_t* Row(int y) const {
    return pixels + size_t(bottomUp ? height - 1 - y : y) * size_t(width);
  }
};
struct DcTextSettings {
  COLORREF textColour;
  COLORREF backgroundColour;
  UINT textAlign;
};
// A DC's pixels and text settings, for the text drawing (text_draw.cpp); false for an
// unknown DC or one without pixels.
bool TextTargetOf(HDC dc, DcPixels* pixels, DcTextSettings* text);
// A COLORREF (R, G, B) as a pixel (B, G, R, X in memory).
uint32_t FromColorRef(COLORREF colour);

}  // namespace compat
