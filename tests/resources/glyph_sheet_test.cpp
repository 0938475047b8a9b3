// The committed glyph sheet must be exactly what its text source describes, in the
// format the font loader and the codecs expect.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int CellWidth = 8;
constexpr int CellHeight = 10;
constexpr int Cells = 256;

// Advance widths of bytes 32 to 126: the font's spacing is fixed by this table.
constexpr std::array<int, 95> ExpectedAdvance = {
    5, 1, 3, 5, 1, 5, 5, 7, 2, 2, 5, 5, 1, 5, 1, 5,  // space to slash
    5, 2, 5, 5, 5, 5, 5, 5, 5, 5, 1, 1, 3, 5, 3, 4,  // digits, colon to question mark
    7, 7, 7, 7, 7, 7, 7, 7, 7, 3, 7, 7, 7, 7, 7, 7,  // at-sign, A to O
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 2, 5, 2, 5, 5,  // P to Z, brackets to underscore
    0, 5, 5, 5, 5, 5, 4, 5, 5, 1, 2, 5, 1, 5, 5, 5,  // grave accent, a to o
    5, 5, 4, 5, 4, 5, 5, 5, 5, 5, 5, 3, 1, 3, 6,     // p to z, braces to tilde
};

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};
constexpr Rgb Softened{48, 48, 48}, Stroke{112, 112, 112}, Marker{255, 0, 255}, Black{0, 0, 0};

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The source's cells as palette colours; unlisted cells are blank with the marker at 0.
std::vector<Rgb> SourceSheet(const std::string& text) {
  std::vector<Rgb> sheet(CellWidth * CellHeight * Cells, Black);
  for (int g = 0; g < Cells; ++g) sheet[g * CellWidth * CellHeight] = Marker;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("cell ", 0) != 0) continue;
    const int g = std::stoi(line.substr(5));
    EXPECT_TRUE(g >= 0 && g < Cells) << line;
    if (g < 0 || g >= Cells) continue;
    for (int row = 0; row < CellHeight; ++row) {
      std::string r;
      std::getline(in, r);
      EXPECT_EQ(r.size(), size_t(CellWidth)) << "cell " << g << " row " << row;
      for (int x = 0; x < CellWidth && x < int(r.size()); ++x) {
        Rgb c = Black;
        switch (r[x]) {
          case '+': c = Softened; break;
          case '#': c = Stroke; break;
          case 'M': c = Marker; break;
          case '.': break;
          default: ADD_FAILURE() << "cell " << g << ": unknown symbol " << r[x];
        }
        sheet[(g * CellHeight + row) * CellWidth + x] = c;
      }
    }
  }
  return sheet;
}

class GlyphSheet : public ::testing::Test {
 protected:
  void SetUp() override {
    int error = 0;
    gif_ = DGifOpenFileName(PLENWICK_RESOURCES_DIR "/glyphs.gif", &error);
    ASSERT_NE(gif_, nullptr) << GifErrorString(error);
    ASSERT_EQ(DGifSlurp(gif_), GIF_OK) << GifErrorString(gif_->Error);
  }
  void TearDown() override {
    int error = 0;
    if (gif_) DGifCloseFile(gif_, &error);
  }

  // Decoded colours, top row first.
  std::vector<Rgb> Decoded() const {
    const SavedImage& image = gif_->SavedImages[0];
    const ColorMapObject* map =
        image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif_->SColorMap;
    std::vector<Rgb> out;
    const int count = image.ImageDesc.Width * image.ImageDesc.Height;
    for (int i = 0; i < count; ++i) {
      const GifColorType c = map->Colors[image.RasterBits[i]];
      out.push_back({c.Red, c.Green, c.Blue});
    }
    return out;
  }

  GifFileType* gif_ = nullptr;
};

TEST_F(GlyphSheet, HasTheSheetFormat) {
  const std::string head = ReadText(PLENWICK_RESOURCES_DIR "/glyphs.gif").substr(0, 6);
  EXPECT_EQ(head, "GIF89a");
  EXPECT_EQ(gif_->SWidth, CellWidth);
  EXPECT_EQ(gif_->SHeight, CellHeight * Cells);
  ASSERT_EQ(gif_->ImageCount, 1);
  const SavedImage& image = gif_->SavedImages[0];
  EXPECT_EQ(image.ImageDesc.Left, 0);
  EXPECT_EQ(image.ImageDesc.Top, 0);
  EXPECT_EQ(image.ImageDesc.Width, CellWidth);
  EXPECT_EQ(image.ImageDesc.Height, CellHeight * Cells);
  EXPECT_FALSE(image.ImageDesc.Interlace);
  EXPECT_EQ(image.ImageDesc.ColorMap, nullptr) << "the palette is the global one";
  // No graphics control block, so no transparent index.
  for (int i = 0; i < image.ExtensionBlockCount; ++i)
    EXPECT_NE(image.ExtensionBlocks[i].Function, GRAPHICS_EXT_FUNC_CODE);

  ASSERT_NE(gif_->SColorMap, nullptr);
  ASSERT_EQ(gif_->SColorMap->ColorCount, 4);
  const Rgb order[4] = {Softened, Stroke, Marker, Black};
  for (int i = 0; i < 4; ++i) {
    const GifColorType c = gif_->SColorMap->Colors[i];
    EXPECT_EQ((Rgb{c.Red, c.Green, c.Blue}), order[i]) << "palette entry " << i;
  }
}

TEST_F(GlyphSheet, MatchesItsTextSource) {
  const std::vector<Rgb> expected = SourceSheet(ReadText(PLENWICK_RESOURCES_DIR "/glyphs.txt"));
  const std::vector<Rgb> decoded = Decoded();
  ASSERT_EQ(decoded.size(), expected.size());
  for (size_t i = 0; i < decoded.size(); ++i) {
    if (!(decoded[i] == expected[i])) {
      ADD_FAILURE() << "cell " << i / (CellWidth * CellHeight) << " row "
                    << i / CellWidth % CellHeight << " column " << i % CellWidth
                    << ": run resources/tools/make_glyphs.py";
      break;
    }
  }
}

// One marker per cell, in row 0, at the advance of the table; everything outside the
// printable range is blank; inked pixels stay within the glyph's advance.
TEST_F(GlyphSheet, MarkersGiveTheAdvanceTable) {
  const std::vector<Rgb> sheet = Decoded();
  ASSERT_EQ(sheet.size(), size_t(CellWidth * CellHeight * Cells));
  for (int g = 0; g < Cells; ++g) {
    const Rgb* cell = &sheet[g * CellWidth * CellHeight];
    int markers = 0, column = -1, inkRight = -1;
    for (int i = 0; i < CellWidth * CellHeight; ++i) {
      if (cell[i] == Marker) {
        ++markers;
        EXPECT_LT(i, CellWidth) << "marker outside row 0 in cell " << g;
        column = i % CellWidth;
      } else if (!(cell[i] == Black)) {
        inkRight = std::max(inkRight, i % CellWidth);
      }
    }
    ASSERT_EQ(markers, 1) << "cell " << g;
    const bool printable = g >= 33 && g <= 126;
    const int expected = g >= 32 && g <= 126 ? ExpectedAdvance[g - 32] : 0;
    EXPECT_EQ(column, expected) << "cell " << g;
    if (!printable) {
      EXPECT_EQ(inkRight, -1) << "cell " << g << " must be blank";
    } else if (g != '`') {  // the grave accent has advance 0 and overhangs the next glyph
      EXPECT_GE(inkRight, 0) << "cell " << g << " has no glyph";
      EXPECT_LT(inkRight, expected) << "cell " << g << " is wider than its advance";
    }
  }
}

}  // namespace
