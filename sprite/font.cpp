#include "sprite/font.h"

#include <algorithm>
#include <cstddef>

#include "base/runtime_error.h"
#include "render/viewport.h"

namespace {

constexpr uint32_t MarkerColour = 0xFF00FF;

// First x of a line of width w in a block of width W whose left edge is L.
int32_t AlignLine(int32_t flags, int32_t left, int32_t lineWidth, int32_t blockWidth) {
  switch (flags & Place::AlignMask) {
    case Place::AlignCentre: return left + blockWidth / 2 - lineWidth / 2;
    case Place::AlignRight: return left - lineWidth + blockWidth;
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
// are neither measured nor drawn.
void BitmapFont::Measure() {
  MaxWidth = 0;
  TotalHeight = 0;
  if (Text == nullptr) return;
  TotalHeight = CellHeight;
  LineCount = 0;
  int32_t sum = 0;
  const unsigned char* c = reinterpret_cast<const unsigned char*>(Text);
  for (; *c != 0; ++c) {
    if (*c == '\n') {
      if (LineCount + 1 == MaxLines) break;
      TotalHeight += LineSpacing + CellHeight;
      const int32_t width = sum - LetterSpacing;
      LineWidths[LineCount++] = width;
      MaxWidth = std::max(MaxWidth, width);
      sum = 0;
    } else {
      sum += Advance[*c] + LetterSpacing;
    }
  }
  const int32_t width = sum - LetterSpacing;
  LineWidths[LineCount++] = width;
  MaxWidth = std::max(MaxWidth, width);
}

// One sprite draws every glyph: it is pointed at the glyph's cell and placed, nothing is
// copied or allocated per glyph.
void BitmapFont::DrawText() {
  if (Text == nullptr || !GlyphSprite || GlyphSprite->Pixels == nullptr) return;
  BaseSPR& glyph = *GlyphSprite;
  const int32_t s = glyph.DotScale != 0 ? glyph.DotScale + glyph.DotGap : 1;
  Pixel* const sheet = glyph.Pixels;
  const int32_t sheetHeight = glyph.Height;
  glyph.Height = CellHeight;
  GrowDirtyRect(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom);

  const size_t cellPixels = static_cast<size_t>(CellWidth) * CellHeight;
  int32_t y = Rect.Top;
  int32_t line = 0;
  int32_t x = AlignLine(Flags, Rect.Left, LineWidths[0] * s, MaxWidth * s);
  const unsigned char* c = reinterpret_cast<const unsigned char*>(Text);
  for (; *c != 0; ++c) {
    if (*c == '\n') {
      if (line + 1 == MaxLines) break;
      y += CellHeight * s + LineSpacing;
      ++line;
      x = AlignLine(Flags, Rect.Left, LineWidths[line] * s, MaxWidth * s);
      continue;
    }
    glyph.Pixels = sheet + *c * cellPixels;
    glyph.Rect = {x, y, x + CellWidth * s - 1, y + CellHeight * s - 1};
    glyph.Draw(-1);
    x += (Advance[*c] + LetterSpacing) * s;
  }
  glyph.Pixels = sheet;
  glyph.Height = sheetHeight;
}

void BitmapFont::ReleaseGlyphs() {
  if (!GlyphSprite) return;
  GlyphSprite->FreePixels();
  GlyphSprite.reset();
}
