// TextOutW: text drawn into a DC's pixels in the window system's own pixel font, made from
// resources/glyphs.txt by make_text_font.py.
#include <algorithm>

#include "compat/win32/gdi.h"
#include "compat/win32/window_table.h"

namespace compat {
namespace {
struct Glyph {
  int advance;
  uint8_t rows[10];
};
// The program's own pixel font (see make_text_font.py), printable ASCII.
const Glyph TextFont[95] = {
#include "text_font.inc"
};
constexpr int TextHeight = 10, TextBaseline = 8, TextSpacing = 1;

const Glyph& GlyphFor(wchar_t c) { return TextFont[(c >= 32 && c <= 126 ? c : L'?') - 32]; }
}  // namespace
}  // namespace compat

using namespace compat;

// Text in the window system's own pixel font, 10 rows high: the background box in the
// background colour, then the strokes in the text colour, placed by the alignment.
BOOL TextOutW(HDC handle, int x, int y, LPCWSTR text, int length) {
  if (!text || length < 0) return FALSE;
  Guard guard;
  DcPixels to;
  DcTextSettings dc;
  if (!TextTargetOf(handle, &to, &dc)) return FALSE;
  int width = 0;
  for (int i = 0; i < length; ++i) width += GlyphFor(text[i]).advance + TextSpacing;
  int left = x, top = y;
  if ((dc.textAlign & TA_CENTER) == TA_CENTER)
    left -= width / 2;
  else if (dc.textAlign & TA_RIGHT)
    left -= width;
  if ((dc.textAlign & TA_BASELINE) == TA_BASELINE)
    top -= TextBaseline;
  else if (dc.textAlign & TA_BOTTOM)
    top -= TextHeight;
  const int l = std::max(left, 0), t = std::max(top, 0);
  const int r = std::min(left + width, to.width), b = std::min(top + TextHeight, to.height);
  if (l >= r || t >= b) return TRUE;
  const uint32_t paper = FromColorRef(dc.backgroundColour);
  for (int yy = t; yy < b; ++yy) std::fill(to.Row(yy) + l, to.Row(yy) + r, paper);
  const uint32_t ink = FromColorRef(dc.textColour);
  int pen = left;
  for (int i = 0; i < length; ++i) {
    const Glyph& g = GlyphFor(text[i]);
    for (int row = 0; row < TextHeight; ++row) {
      const int yy = top + row;
      if (yy < t || yy >= b) continue;
      for (int bit = 0; bit < 8; ++bit) {
        const int xx = pen + bit;
        if ((g.rows[row] & (0x80 >> bit)) && xx >= l && xx < r) to.Row(yy)[xx] = ink;
      }
    }
    pen += g.advance + TextSpacing;
  }
  if (to.window) MarkDirty(to.window, l, t, r, b);
  return TRUE;
}
