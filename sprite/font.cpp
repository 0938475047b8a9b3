#include "sprite/font.h"

#include <algorithm>
#include <cstddef>

#include "base/runtime_error.h"
#include "render/viewport.h"

namespace {

constexpr uint32_t MarkerColour = 0xFF00FF;

// Drawing walks the glyphs in 64 bits and holds every coordinate within +-2^40, far beyond
// any target on either side, so no spacing, scale or position can make it wrap; a glyph
// beyond the 32-bit range is handed on at the range's end, where nothing is drawn.
constexpr int64_t Far = int64_t(1) << 40;
int64_t Held(int64_t v) { return std::clamp(v, -Far, Far); }

// First x of a line of width w in a block of width W whose left edge is L.
int64_t AlignLine(int32_t flags, int64_t left, int64_t lineWidth, int64_t blockWidth) {
  switch (flags & Place::AlignMask) {
    case Place::AlignCentre: return Held(left + blockWidth / 2 - lineWidth / 2);
    case Place::AlignRight: return Held(left - lineWidth + blockWidth);
    default: return left;
  }
}

}  // namespace

BitmapFont::BitmapFont(const wchar_t* colourName, const wchar_t* maskName) {
  LoadGlyphs(colourName, maskName);
}

void BitmapFont::LoadGlyphs(const wchar_t* colourName, const wchar_t* maskName) {
  ReleaseGlyphs();
  GlyphSprite = std::make_unique<BaseSPR>(colourName, maskName, -1, -1);
  BaseSPR& sheet = *GlyphSprite;
  // A cell without a marker has no width rather than whatever the table held before.
  std::fill(std::begin(Advance), std::end(Advance), 0);
  CellWidth = 0;
  CellHeight = 0;
  if (sheet.Pixels == nullptr) return;  // the sprite load has reported it

  // Cells are read by their index alone, so the sheet must hold all 256 of them exactly.
  if (sheet.Height < GlyphCount || sheet.Height % GlyphCount != 0) {
    ReportRuntimeError(L"BitmapFont : LoadGlyphs : Glyph sheet is not 256 cells high");
    sheet.FreePixels();
    return;
  }
  CellWidth = sheet.Width;
  CellHeight = sheet.Height / GlyphCount;

  const Pixel fill = sheet.Pixels[2 * CellWidth - 1];
  for (int32_t g = 0; g < GlyphCount; ++g) {
    Pixel* row = sheet.Pixels + static_cast<size_t>(CellWidth) * CellHeight * g;
    for (int32_t x = 0; x < CellWidth; ++x) {
      if ((row[x] & 0xFFFFFF) == MarkerColour) {
        Advance[g] = x;
        row[x] = fill;
        break;
      }
    }
  }
}

void BitmapFont::SetText(int32_t x, int32_t y, int32_t flags, const char* text) {
  X = x;
  Y = y;
  Flags = flags;
  if (text != nullptr) Text = text;
  // Text takes the mode as given: glyph sheets are opaque, there is nothing to promote.
  if (GlyphSprite) GlyphSprite->Mode = flags & Place::ModeMask;
  if (Text != nullptr && Flags > 0) {
    Measure();
    const int32_t dotScale = GlyphSprite ? GlyphSprite->DotScale : 0;
    const int32_t dotGap = GlyphSprite ? GlyphSprite->DotGap : 1;
    PlaceRect(x, y, MaxWidth, TotalHeight, flags, &Rect, dotScale, dotGap);
  }
}

// A line's width is its glyphs' advances plus LetterSpacing between neighbours; an empty
// line measures -LetterSpacing, which never lifts MaxWidth above 0. Lines past MaxLines
// are neither measured nor drawn. Sums are 64-bit; a width or height beyond 32 bits is
// the nearest end of the range.
void BitmapFont::Measure() {
  MaxWidth = 0;
  TotalHeight = 0;
  if (Text == nullptr) return;
  int64_t height = CellHeight;
  LineCount = 0;
  int64_t sum = 0;
  const unsigned char* c = reinterpret_cast<const unsigned char*>(Text);
  for (; *c != 0; ++c) {
    if (*c == '\n') {
      if (LineCount + 1 == MaxLines) break;
      height = Held(height + LineSpacing + CellHeight);
      const int32_t width = ClampToInt32(sum - LetterSpacing);
      LineWidths[LineCount++] = width;
      MaxWidth = std::max(MaxWidth, width);
      sum = 0;
    } else {
      sum = Held(sum + Advance[*c] + LetterSpacing);
    }
  }
  const int32_t width = ClampToInt32(sum - LetterSpacing);
  LineWidths[LineCount++] = width;
  MaxWidth = std::max(MaxWidth, width);
  TotalHeight = ClampToInt32(height);
}

// One sprite draws every glyph: it is pointed at the glyph's cell and placed, nothing is
// copied or allocated per glyph.
void BitmapFont::DrawText() {
  if (Text == nullptr || !GlyphSprite || GlyphSprite->Pixels == nullptr) return;
  BaseSPR& glyph = *GlyphSprite;
  // The dot pitch, held within +-2^31 as PlaceRect holds it, so products stay in 64 bits.
  const int64_t s =
      glyph.DotScale != 0
          ? std::clamp<int64_t>(int64_t(glyph.DotScale) + glyph.DotGap, INT32_MIN, INT32_MAX)
          : 1;
  Pixel* const sheet = glyph.Pixels;
  const int32_t sheetHeight = glyph.Height;
  glyph.Height = CellHeight;
  GrowDirtyRect(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom);

  const size_t cellPixels = static_cast<size_t>(CellWidth) * CellHeight;
  const int64_t cellWidth = CellWidth * s, cellHeight = CellHeight * s;
  int64_t y = Rect.Top;
  int32_t line = 0;
  int64_t x = AlignLine(Flags, Rect.Left, LineWidths[0] * s, MaxWidth * s);
  const unsigned char* c = reinterpret_cast<const unsigned char*>(Text);
  for (; *c != 0; ++c) {
    if (*c == '\n') {
      if (line + 1 == MaxLines) break;
      y = Held(y + cellHeight + LineSpacing);
      ++line;
      x = AlignLine(Flags, Rect.Left, LineWidths[line] * s, MaxWidth * s);
      continue;
    }
    glyph.Pixels = sheet + *c * cellPixels;
    glyph.Rect = {ClampToInt32(x), ClampToInt32(y), ClampToInt32(x + cellWidth - 1),
                  ClampToInt32(y + cellHeight - 1)};
    glyph.Draw(-1);
    x = Held(x + (int64_t(Advance[*c]) + LetterSpacing) * s);
  }
  glyph.Pixels = sheet;
  glyph.Height = sheetHeight;
}

void BitmapFont::ReleaseGlyphs() {
  if (!GlyphSprite) return;
  GlyphSprite->FreePixels();
  GlyphSprite.reset();
}
