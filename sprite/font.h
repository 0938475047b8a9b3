// BitmapFont: single-byte text in a proportional pixel font whose 256 glyphs come from
// one picture, the glyph sheet, drawn through one sprite that holds the whole sheet.
//
// Glyph sheet: CellWidth pixels wide, 256 cells of CellHeight rows stacked top to bottom,
// cell g for byte value g. The first row of each cell holds one magenta (0xFF00FF) marker
// pixel whose column is the glyph's advance width; loading paints the markers over with
// the last pixel of the sheet's second row (the background in a well-made sheet).
//
// Used on the process thread only.
#pragma once
#include <cstdint>
#include <memory>

#include "sprite/sprite.h"

// <windows.h> maps DrawText to DrawTextW or DrawTextA; a file that includes it before this
// header must still reach the method of this name.
#ifdef DrawText
#undef DrawText
#endif

class BitmapFont {
 public:
  static constexpr int32_t GlyphCount = 256;
  static constexpr int32_t MaxLines = 256;  // lines measured and drawn per text

  // Loads the glyph sheet as LoadGlyphs does.
  BitmapFont(const wchar_t* colourName, const wchar_t* maskName);

  // Reads the sheet (resource name or file path) into the glyph sprite and takes the
  // advance widths from its markers. A sheet less than 256 rows high, or whose height is
  // not a whole number of cells, is refused with a report; the font then has no glyphs
  // and draws nothing.
  void LoadGlyphs(const wchar_t* colourName, const wchar_t* maskName);
  // Sets the position and PlacementFlags (bits 8-9: line alignment) and, when text is not
  // null, the text (referenced, not copied). With flags above 0 the text is measured and
  // its block placed.
  void SetText(int32_t x, int32_t y, int32_t flags, const char* text);
  void Measure();
  void DrawText();
  void ReleaseGlyphs();

  int32_t MaxWidth = 0;
  int32_t TotalHeight = 0;
  int32_t CellWidth = 0;
  int32_t CellHeight = 0;
  int32_t Flags = -1;
  int32_t LineCount = 0;
  int32_t LineSpacing = 0;
  int32_t LetterSpacing = 1;
  SpriteRect Rect{0, 0, 0, 0};
  const char* Text = nullptr;
  int32_t Advance[GlyphCount] = {};
  int32_t LineWidths[MaxLines] = {};
  std::unique_ptr<BaseSPR> GlyphSprite;
  int32_t X = 0;
  int32_t Y = 0;
};
