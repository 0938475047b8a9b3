// BitmapFont with the program's glyph sheet and with small sheets made for the test.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "imageio/imageio.h"
#include "load_fixture.h"
#include "picture_files.h"
#include "sprite/font.h"
#include "target.h"

namespace {

using sprite_test::PictureFolder;
using sprite_test::Reports;
using sprite_test::Target;

constexpr Pixel Black = 0xFF000000;

class Font : public sprite_test::LoadingTest {
 protected:
  // A fatal failure here keeps the test body from running, so the tests can use GlyphSprite
  // without checking it again.
  void SetUp() override {
    LoadingTest::SetUp();
    font_ = std::make_unique<BitmapFont>(L"rtype", nullptr);  // the resource, any case
    ASSERT_TRUE(font_->GlyphSprite && font_->GlyphSprite->Pixels);
  }
  // The font goes first so that anything reported while it is destroyed is still caught by the
  // check on Reports.
  void TearDown() override {
    font_.reset();
    EXPECT_TRUE(Reports.empty());
    LoadingTest::TearDown();
  }
  std::unique_ptr<BitmapFont> font_;
};

TEST_F(Font, ProgramSheetGivesTheAdvanceTableAndLosesItsMarkers) {
  const int32_t table[95] = {5, 1, 3, 5, 1, 5, 5, 7, 2, 2, 5, 5, 1, 5, 1, 5, 5, 2, 5, 5, 5, 5, 5, 5,
                             5, 5, 1, 1, 3, 5, 3, 4, 7, 7, 7, 7, 7, 7, 7, 7, 7, 3, 7, 7, 7, 7, 7, 7,
                             7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 2, 5, 2, 5, 5, 0, 5, 5, 5, 5, 5, 4, 5,
                             5, 1, 2, 5, 1, 5, 5, 5, 5, 5, 4, 5, 4, 5, 5, 5, 5, 5, 5, 3, 1, 3, 6};
  EXPECT_EQ(font_->CellWidth, 8);
  EXPECT_EQ(font_->CellHeight, 10);
  // The table starts at the space, byte 32; control bytes and those above 126 must have no
  // advance.
  for (int32_t g = 0; g < 256; ++g)
    EXPECT_EQ(font_->Advance[g], g >= 32 && g <= 126 ? table[g - 32] : 0) << "byte " << g;
  const BaseSPR& sheet = *font_->GlyphSprite;
  ASSERT_EQ(sheet.Width * sheet.Height, 8 * 2560);
  for (int32_t i = 0; i < 8 * 2560; ++i) {
    ASSERT_NE(sheet.Pixels[i] & 0xFFFFFF, 0xFF00FFu) << "marker left at pixel " << i;
    ASSERT_EQ(sheet.Pixels[i] >> 24, 0xFFu) << "the sheet is opaque";
  }
  // The advance is the column of the marker in the cell's first row. For 'A' that is column 7, so
  // pixel 65 * 80 + 7 = 5207 held a marker before loading.
  EXPECT_EQ(sheet.Pixels[10 * 8 * 'A' + 7], Black) << "markers take the background";
}

struct MeasureCase {
  const char* text;
  int32_t maxWidth, totalHeight, lineCount;
  std::vector<int32_t> lineWidths;
};

TEST_F(Font, MeasuresLines) {
  // A line's width is the sum of advance plus letter spacing over its glyphs, less one spacing.
  // "Hi" gives 7 + 1 + 1 + 1 - 1 = 9, and an empty line gives 0 - 1 = -1, while MaxWidth stays at
  // 0 or above. Each newline opens another line, even at the end of the text, so two of them make
  // three lines of 10 rows.
  const MeasureCase cases[] = {
      {"Hi", 9, 10, 1, {9}},
      {"A\nBC", 15, 20, 2, {7, 15}},
      {"Process Started:", 91, 10, 1, {91}},
      {"Files Found: 12", 78, 10, 1, {78}},
      {"Process File: 3", 80, 10, 1, {80}},
      {"", 0, 10, 1, {-1}},
      {"\n\n", 0, 30, 3, {-1, -1, -1}},
      {"\xC8", 0, 10, 1, {0}},  // byte 200: advance 0
      {"A\xC8"
       "B",
       16,
       10,
       1,
       {16}},                       // which still takes its letter spacing
      {"\x80\xFF", 1, 10, 1, {1}},  // bytes above 127 are glyphs, not negative
  };
  for (const MeasureCase& c : cases) {
    font_->SetText(0, 0, 1, c.text);
    EXPECT_EQ(font_->MaxWidth, c.maxWidth) << '"' << c.text << '"';
    EXPECT_EQ(font_->TotalHeight, c.totalHeight) << '"' << c.text << '"';
    ASSERT_EQ(font_->LineCount, c.lineCount) << '"' << c.text << '"';
    for (int32_t l = 0; l < c.lineCount; ++l) EXPECT_EQ(font_->LineWidths[l], c.lineWidths[l]);
  }
}

TEST_F(Font, SpacingSettingsEnterTheMeasure) {
  font_->LetterSpacing = 2;
  font_->LineSpacing = 3;
  font_->SetText(0, 0, 1, "Hi\nH");
  // Spacing goes between glyphs and between lines, not after the last: a lone H stays 7 wide, and
  // two lines are 10 + 3 + 10 = 23 high.
  EXPECT_EQ(font_->LineWidths[0], 7 + 2 + 1);
  EXPECT_EQ(font_->LineWidths[1], 7);
  EXPECT_EQ(font_->TotalHeight, 23);
}

TEST_F(Font, SetTextPlacesTheBlockOnlyForPositiveFlags) {
  Target target(320, 174);
  font_->SetText(16, 16, 3, "Hi");
  EXPECT_EQ(font_->Rect.Left, 16);
  EXPECT_EQ(font_->Rect.Top, 16);
  // Right and bottom are inclusive: 16 + 9 - 1 = 24 and 16 + 10 - 1 = 25.
  EXPECT_EQ(font_->Rect.Right, 24);
  EXPECT_EQ(font_->Rect.Bottom, 25);
  EXPECT_EQ(font_->GlyphSprite->Mode, Mode::Add);
  EXPECT_EQ(font_->X, 16);

  const char other[] = "Process Started:";
  font_->SetText(40, 50, 0, other);
  EXPECT_EQ(font_->Text, other);
  EXPECT_EQ(font_->Rect.Left, 16) << "flags 0 keep the block";
  EXPECT_EQ(font_->MaxWidth, 9) << "and measure nothing";
  EXPECT_EQ(font_->GlyphSprite->Mode, 0);

  // Null text with positive flags measures the kept text again, now 91 wide. Together the two
  // placement flags centre it, at 320 / 2 - 91 / 2 = 115, and count y up from the bottom edge,
  // which puts the top at 160.
  font_->SetText(0, 4, 0x20 | 0x40 | Mode::Copy, nullptr);  // keeps the text
  EXPECT_EQ(font_->Text, other);
  EXPECT_EQ(font_->Rect.Left, 160 - 45);
  EXPECT_EQ(font_->Rect.Top, 174 - 4 - 10);
}

// First column of line `line` drawn over a background no cell pixel has.
int32_t FirstDrawnColumn(const Target& target, int32_t width, int32_t row, Pixel background) {
  // Copy mode paints the black parts of a cell too, so the first changed column is the cell's left
  // edge rather than its first stroke. A row left untouched gives -1.
  for (int32_t x = 0; x < width; ++x)
    if (target.At(x, row) != background) return x;
  return -1;
}

TEST_F(Font, AlignsLinesWithinTheBlock) {
  struct AlignCase {
    int32_t align, firstLineOffset;
  };
  // The block is as wide as "BC", 15, and "A" takes 7, leaving 8 spare columns. 0x100 puts half of
  // them on the left, 0x200 all of them, and both bits together act like neither.
  const AlignCase cases[] = {{0, 0}, {0x100, 4}, {0x200, 8}, {0x300, 0}};
  for (const AlignCase& c : cases) {
    const Pixel background = 0xFF0000FF;
    Target target(64, 40, background);
    font_->SetText(10, 5, c.align | Mode::Copy, "A\nBC");
    font_->DrawText();
    EXPECT_EQ(FirstDrawnColumn(target, 64, 5, background), 10 + c.firstLineOffset) << c.align;
    EXPECT_EQ(FirstDrawnColumn(target, 64, 15, background), 10)
        << "the widest line fills the block";
  }
}

// Text at the ends of the coordinate range, and spacings that would carry a line past them:
// measured and placed without wrapping, nothing drawn outside the target, and the part of
// a text that lies inside still drawn where it belongs.
TEST_F(Font, TextAtTheEndsOfTheRangeStaysOutside) {
  const Pixel background = 0xFF0000FF;
  Target target(64, 40, background);
  struct Placement {
    int32_t x, y, flags, letterSpacing, lineSpacing;
  };
  constexpr int32_t Max = INT32_MAX, Min = INT32_MIN;
  // The sums of position, width and spacing would leave the int32_t range in these cases. The two
  // that start at 64 and at 40 sit just past the right and bottom edges, with a huge spacing on
  // top.
  const Placement placements[] = {
      {Max, Max, Mode::Copy, 1, 0},         {Max - 8, 0, Mode::Copy, 1, 0},
      {Min, Min, Mode::Copy, 1, 0},         {Min, Min, 0x50 | Mode::Copy, 1, 0},
      {Max, Max, 0xA0 | Mode::Copy, 1, 0},  {Max, 0, 0x310 | Mode::Copy, 1, 0},
      {Min, 0, 0x120 | Mode::Copy, 1, 0},   {64, 0, Mode::Copy, Max, 0},
      {0, 40, Mode::Copy, 1, Max},          {Max, Max, Mode::Copy, Max, Max},
      {Min, Min, 0x250 | Mode::Copy, 1, 0},
  };
  for (const Placement& p : placements) {
    font_->LetterSpacing = p.letterSpacing;
    font_->LineSpacing = p.lineSpacing;
    font_->SetText(p.x, p.y, p.flags, "Hi HH\nthere\nHHHH");
    // One target serves every case, since a correct run leaves it unchanged.
    font_->DrawText();
    for (int32_t y = 0; y < 40; ++y)
      for (int32_t x = 0; x < 64; ++x)
        ASSERT_EQ(target.At(x, y), background) << p.x << "," << p.y << " at " << x << "," << y;
  }
  // A huge letter spacing: the first glyph lands where asked, the rest far beyond.
  font_->LetterSpacing = Max;
  font_->LineSpacing = 0;
  font_->SetText(2, 3, Mode::Copy, "HH");
  // The true width, 7 + INT32_MAX + 7, does not fit and is held at the maximum; wrapping would
  // make it negative.
  EXPECT_EQ(font_->MaxWidth, Max);
  font_->DrawText();
  EXPECT_EQ(FirstDrawnColumn(target, 64, 4, background), 2);
  font_->LetterSpacing = 1;
}

// "Hi" added twice over a known background: the expected picture, cell by cell.
TEST_F(Font, DrawTextInAddModeGivesTheGlyphPixels) {
  const Pixel background = 0xFF101010;
  Target target(48, 40, background);
  font_->SetText(16, 16, 3, "Hi");
  font_->DrawText();
  // H fills columns 0 to 6, and i starts at 8 after an advance of 7 and a spacing of 1. Black adds
  // nothing in this mode, so only the strokes change the background.
  const char* const expected[10] = {
      "................", "#.....#.#.......", "#.....#.........", "#.....#.#.......",
      "#######.#.......", "#.....#.#.......", "#.....#.#.......", "#.....#.#.......",
      "................", "................",
  };
  for (int32_t pass = 1; pass <= 2; ++pass) {
    for (int32_t y = 0; y < 40; ++y)
      for (int32_t x = 0; x < 48; ++x) {
        Pixel want = background;
        if (y >= 16 && y < 26 && x >= 16 && x < 32 && expected[y - 16][x - 16] == '#')
          want = pass == 1 ? 0xFF808080 : 0xFFF0F0F0;  // 0x10 + 0x70, then + 0x70 again
        ASSERT_EQ(target.At(x, y), want) << "pass " << pass << " at " << x << "," << y;
      }
    font_->DrawText();
  }
  // The i cell begins at 16 + 8 = 24 and is 8 wide, so it ends at 31, although the measured block
  // ended at 24.
  EXPECT_EQ(DirtyRect.Right, 31) << "the last glyph's cell is counted";
  EXPECT_EQ(DirtyRect.Bottom, 25);
  EXPECT_EQ(font_->GlyphSprite->Height, 2560) << "the sheet is restored after drawing";
}

TEST_F(Font, ZeroAdvanceGlyphMovesByLetterSpacingOnly) {
  const Pixel background = 0xFF0000FF;
  Target target(40, 12, background);
  // The literal is split because B is a hex digit and would otherwise be read as part of the
  // escape.
  font_->SetText(0, 0, Mode::Copy,
                 "A\xC8"
                 "B");
  font_->DrawText();
  // A at 0, byte 200 at 8 (a blank cell), B at 9: B's top bar starts at column 9.
  EXPECT_EQ(target.At(8, 1), Black);
  EXPECT_EQ(target.At(9, 1), 0xFF707070u);
  EXPECT_EQ(target.At(16, 1), Black) << "B's cell ends at 16";
  EXPECT_EQ(target.At(17, 1), background);
}

TEST_F(Font, LinesBeyondTheTableAreNeitherMeasuredNorDrawn) {
  std::string text;
  // The text has 301 lines counting the empty one after the last newline, and only the first 256
  // are kept.
  for (int i = 0; i < 300; ++i) text += "I\n";
  font_->SetText(0, 0, Mode::Copy, text.c_str());
  EXPECT_EQ(font_->LineCount, 256);
  EXPECT_EQ(font_->TotalHeight, 2560);
  EXPECT_EQ(font_->MaxWidth, 3);
  const Pixel background = 0xFF0000FF;
  Target target(8, 2600, background);
  font_->DrawText();
  EXPECT_EQ(target.At(0, 2551), 0xFF707070u) << "line 255 is drawn";
  EXPECT_EQ(target.At(0, 2561), background) << "line 256 is not";
}

TEST_F(Font, ReleasedFontDrawsNothing) {
  Target target(32, 16, 0xFF0000FF);
  // The text is set before the release, so DrawText has something to draw and only the sheet is
  // gone. TearDown also requires that this passes without a report.
  font_->SetText(0, 0, Mode::Copy, "Hi");
  font_->ReleaseGlyphs();
  EXPECT_EQ(font_->GlyphSprite, nullptr);
  font_->DrawText();
  EXPECT_EQ(target.At(0, 1), 0xFF0000FFu);
}

// A 4 x 3 cell sheet whose every cell is distinct; cell g has its marker at g % 4, or
// none for the bytes in `unmarked`.
std::vector<Pixel> TestSheet(int32_t rows, const std::vector<int32_t>& unmarked = {}) {
  std::vector<Pixel> sheet(size_t(4) * rows, Black);
  // Stops at the last cell that fits whole, so the short sheets of the refusal test stay within
  // the vector; 100 rows hold 33 cells, and a single row holds none.
  for (int32_t g = 0; g < 256 && (g + 1) * 3 <= rows; ++g) {
    // Green holds the byte and blue the position 1 to 12, so a pixel taken from the wrong cell or
    // place shows up as a different colour.
    for (int32_t i = 0; i < 12; ++i) sheet[g * 12 + i] = 0xFF000000 | Pixel(g) << 8 | Pixel(i + 1);
    bool marked = true;
    for (int32_t u : unmarked) marked = marked && u != g;
    if (marked) sheet[g * 12 + g % 4] = 0xFFFF00FF;
  }
  return sheet;
}

class TestSheetFont : public sprite_test::LoadingTest {
 protected:
  PictureFolder folder_;
};

TEST_F(TestSheetFont, EveryByteIndexesItsOwnCell) {
  const std::vector<Pixel> source = TestSheet(768);
  const wchar_t* name = folder_.Write("sheet.png", 4, 768, source);
  BitmapFont font(name, nullptr);
  ASSERT_EQ(font.CellWidth, 4);
  ASSERT_EQ(font.CellHeight, 3);
  // This pixel is not black here, which shows that markers take the colour found at this place in
  // the sheet and not a fixed one.
  const Pixel fill = source[7];  // last pixel of the sheet's second row
  // Byte 0 would end the text and a newline would start another line, so neither can be drawn as a
  // glyph.
  for (int32_t g = 1; g < 256; ++g) {
    if (g == '\n') continue;
    ASSERT_EQ(font.Advance[g], g % 4);
    Target target(8, 4, 0x12345678);
    // Where char is signed, bytes from 128 up are negative, so this also covers the conversion to
    // a cell index.
    const char text[2] = {char(g), 0};
    font.SetText(0, 0, Mode::Copy, text);
    font.DrawText();
    for (int32_t i = 0; i < 12; ++i) {
      // For byte 65 the marker was at pixel 1, which must now show the fill; pixel 5 must equal
      // source[65 * 12 + 5].
      const Pixel want = i == g % 4 ? fill : source[g * 12 + i];
      ASSERT_EQ(target.At(i % 4, i / 4), want) << "byte " << g << " pixel " << i;
    }
  }
  EXPECT_TRUE(Reports.empty());
}

TEST_F(TestSheetFont, CellWithoutMarkerHasNoAdvance) {
  BitmapFont font(L"RType", nullptr);
  ASSERT_EQ(font.Advance['A'], 7);
  const wchar_t* name = folder_.Write("unmarked.png", 4, 768, TestSheet(768, {'A'}));
  // Loading into a font that already has advances shows whether the old table is cleared; a fresh
  // font would start without the 7.
  font.LoadGlyphs(name, nullptr);
  EXPECT_EQ(font.Advance['A'], 0) << "not the old sheet's 7";
  EXPECT_EQ(font.Advance['B'], 'B' % 4);
  font.SetText(0, 0, 1, "AA");
  // Two advances of 0 with one spacing between them: 0 + 1 + 0.
  EXPECT_EQ(font.MaxWidth, 1);
}

TEST_F(TestSheetFont, SheetsThatAreNot256CellsHighAreRefused) {
  // The height must be a multiple of 256 and give at least one row per cell: 770 leaves 2 rows
  // over, and the others are too short.
  const int32_t heights[] = {255, 100, 770, 1};
  for (const int32_t rows : heights) {
    // Cleared for each sheet so that the count of one below belongs to this load alone.
    Reports.clear();
    const wchar_t* name =
        folder_.Write("bad" + std::to_string(rows) + ".png", 4, rows, TestSheet(rows));
    BitmapFont font(name, nullptr);
    ASSERT_EQ(Reports.size(), 1u) << rows;
    EXPECT_EQ(Reports[0], L"BitmapFont : LoadGlyphs : Glyph sheet is not 256 cells high");
    EXPECT_EQ(font.CellHeight, 0);
    EXPECT_EQ(font.Advance['A'], 0);
    Target target(8, 8, 0x12345678);
    font.SetText(0, 0, Mode::Copy, "AB");
    font.DrawText();
    EXPECT_EQ(target.At(0, 0), 0x12345678u) << "nothing is drawn";
  }
}

}  // namespace
