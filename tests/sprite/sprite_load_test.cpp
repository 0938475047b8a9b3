// Loading sprites from picture files: alpha, tint, mask, failures and the codec session.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/path_rules.h"
#include "base/utf8.h"
#include "imageio/imageio.h"
#include "load_fixture.h"
#include "picture_files.h"
#include "sprite/sprite.h"

namespace {

using sprite_test::PictureFolder;
using sprite_test::Reports;

// Writes small PNG files, loads them through BaseSPR and checks the pixels, the alpha flag, the
// name and the reports that result. LoadTint, NextDotScale and ReportLoadFailure are globals that
// a load consumes, so a test sets them just before the load they are meant for and then checks
// what the load left in them. The folder belongs to the fixture because sprites refer to its name
// texts, which must outlive the sprites declared in a test body.
class SpriteLoad : public sprite_test::LoadingTest {
 protected:
  std::vector<Pixel> PixelsOf(const BaseSPR& s) {
    // A sprite without a block gives an empty vector, so a failed load shows as a mismatch instead
    // of a read through null.
    return s.Pixels ? std::vector<Pixel>(s.Pixels, s.Pixels + size_t(s.Width) * s.Height)
                    : std::vector<Pixel>{};
  }
  PictureFolder folder_;
};

const wchar_t ColourMissing[] = L"BaseSPR : Load : JPG, GIF, PNG or BMP Resource Not Found";
// A missing mask is reported without the "BaseSPR : Load : " prefix, which tells it apart from a
// missing colour picture.
const wchar_t MaskMissing[] = L"JPG, GIF, PNG or BMP Resource Not Found";

TEST_F(SpriteLoad, UniformAlphaCopiesVaryingAlphaBlends) {
  const std::vector<Pixel> half = {0x80102030, 0x80405060, 0x80708090,
                                   0x80A0B0C0, 0x80D0E0F0, 0x80000000};
  std::vector<Pixel> holed = half;
  // One alpha byte that differs from the rest is enough to make the picture's alpha varying.
  holed[4] = 0x00D0E0F0;
  const wchar_t* uniform = folder_.Write("uniform.png", 3, 2, half);
  const wchar_t* varying = folder_.Write("varying.png", 3, 2, holed);

  BaseSPR a(uniform, nullptr, -1, -1);
  EXPECT_EQ(a.Width, 3);
  EXPECT_EQ(a.Height, 2);
  EXPECT_EQ(PixelsOf(a), half);
  // Uniform does not mean opaque: all six alpha bytes are 0x80, and the picture still stays in
  // Copy mode.
  EXPECT_EQ(a.VaryingAlpha, 0);
  EXPECT_EQ(a.Name, uniform) << "the caller's text is referenced";
  a.SetPosition(0, 0, 1);
  EXPECT_EQ(a.Mode, Mode::Copy);

  BaseSPR b(varying, nullptr, -1, -1);
  EXPECT_EQ(PixelsOf(b), holed);
  EXPECT_EQ(b.VaryingAlpha, 1);
  b.SetPosition(0, 0, 1);
  EXPECT_EQ(b.Mode, Mode::Alpha);
  b.SetPosition(0, 0, 3);
  EXPECT_EQ(b.Mode, Mode::Add) << "only Copy is promoted";
  EXPECT_TRUE(Reports.empty());
}

struct TintCase {
  Pixel tint, source, expected;
};

TEST_F(SpriteLoad, TintMultipliesColourBytesAndKeepsAlpha) {
  const TintCase cases[] = {
      {0xFFFFFFFF, 0x80FFFFFF, 0x80FFFFFF},  // the default: no tint
      {0x00FFFFFF, 0x80FFFFFF, 0x80FFFFFF},  // low 24 bits all 1: no tint either
      {0xFF7F7F7F, 0xFFFFFFFF, 0xFF7E7E7E},  // (255 * 127) >> 8 = 0x7E
      {0xFF7F7F7F, 0x40FFFFFF, 0x407E7E7E},
      {0x00804020, 0x40FF8040, 0x407F2008},  // each byte by its own tint byte
      {0xFF000000, 0xFF123456, 0xFF000000},
  };
  int n = 0;
  for (const TintCase& c : cases) {
    const wchar_t* name = folder_.Write("tint" + std::to_string(n++) + ".png", 1, 1, {c.source});
    // Set anew for each case, because the load before it has put the tint back to 0xFFFFFFFF.
    LoadTint = c.tint;
    BaseSPR s(name, nullptr, -1, -1);
    ASSERT_NE(s.Pixels, nullptr);
    // With tint 0x00804020, red is (255 * 128) >> 8 = 0x7F, green (128 * 64) >> 8 = 0x20 and blue
    // (64 * 32) >> 8 = 0x08. A tint of all ones has to skip this sum, which would turn 255 into
    // 254.
    EXPECT_EQ(s.Pixels[0], c.expected) << std::hex << "tint " << c.tint;
    EXPECT_EQ(LoadTint, 0xFFFFFFFFu) << "the load resets the tint";
  }
}

TEST_F(SpriteLoad, MaskGivesAlphaFromItsBlueByte) {
  const wchar_t* colour =
      folder_.Write("c.png", 2, 2, {0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC});
  const wchar_t* mask =
      folder_.Write("m.png", 2, 2, {0xFF000000, 0xFF808080, 0xFFFFFFFF, 0xFF0000C0});
  const wchar_t* uniform = folder_.Write("u.png", 2, 2, std::vector<Pixel>(4, 0xFFFFFFFF));

  BaseSPR s(colour, mask, -1, -1);
  // Only the mask's blue byte counts: 0xFF0000C0 gives alpha 0xC0 although its red and green are
  // 0. The colour bytes stay as they were.
  EXPECT_EQ(PixelsOf(s), (std::vector<Pixel>{0x00112233, 0x80445566, 0xFF778899, 0xC0AABBCC}));
  EXPECT_EQ(s.VaryingAlpha, 1);
  EXPECT_EQ(s.Name, colour);

  BaseSPR u(colour, uniform, -1, -1);
  // Every alpha byte is 0xFF here, so the flag comes from the presence of a mask and not from the
  // pixels.
  EXPECT_EQ(u.VaryingAlpha, 1) << "any mask counts as varying alpha";
  u.SetPosition(0, 0, 1);
  EXPECT_EQ(u.Mode, Mode::Alpha);

  // A mask alone is the opaque picture, tinted like a colour picture.
  LoadTint = 0xFF7F7F7F;
  BaseSPR m(nullptr, mask, -1, -1);
  // The mask's own pixels become the colours: 0x80 turns into (128 * 127) >> 8 = 0x3F and 0xC0
  // into (192 * 127) >> 8 = 0x5F.
  EXPECT_EQ(PixelsOf(m), (std::vector<Pixel>{0xFF000000, 0xFF3F3F3F, 0xFF7E7E7E, 0xFF00005F}));
  EXPECT_EQ(m.Name, mask);
  EXPECT_TRUE(Reports.empty());
}

// A mask of another size changes only the area both pictures share.
TEST_F(SpriteLoad, MaskOfAnotherSizeCoversTheSharedArea) {
  const wchar_t* colour = folder_.Write("c3.png", 3, 2, std::vector<Pixel>(6, 0xFF336699));
  const wchar_t* small = folder_.Write("s.png", 2, 1, {0xFF000010, 0xFF000020});
  const wchar_t* large = folder_.Write("l.png", 4, 3, std::vector<Pixel>(12, 0xFF000040));
  BaseSPR s(colour, small, -1, -1);
  // The 2 x 1 mask reaches only the first two pixels of the top row; the other four keep the alpha
  // from the colour file.
  EXPECT_EQ(PixelsOf(s), (std::vector<Pixel>{0x10336699, 0x20336699, 0xFF336699, 0xFF336699,
                                             0xFF336699, 0xFF336699}));
  BaseSPR l(colour, large, -1, -1);
  EXPECT_EQ(l.Width, 3);
  // The mask's extra column and row are ignored, and the sprite keeps the colour picture's size.
  EXPECT_EQ(PixelsOf(l), std::vector<Pixel>(6, 0x40336699));
}

// A load report names the file and says why it could not be read, on lines of their own.
std::wstring ReportFor(const std::wstring& text, const std::wstring& path,
                       const std::wstring& reason) {
  return text + L"\n\n" + ShownPath(path) + L"\n" + reason;
}

TEST_F(SpriteLoad, MissingPicturesAreReportedAndLeaveTheSpriteEmpty) {
  const wchar_t* present = folder_.Write("p.png", 1, 1, {0xFF010203});
  const wchar_t* missing = folder_.Missing("missing.png");

  NextDotScale = 4;
  BaseSPR s(missing, nullptr, -1, -1);
  EXPECT_EQ(s.Pixels, nullptr);
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_EQ(Reports[0],
            ReportFor(ColourMissing, missing, L"The system cannot find the file specified."));
  // An even dot scale is stored as the next odd one, so 4 becomes 5.
  EXPECT_EQ(s.DotScale, 5) << "a reported failure still consumes the options";
  EXPECT_EQ(NextDotScale, 0);

  // A file that is there but holds no picture counts as missing.
  Reports.clear();
  const std::filesystem::path damaged =
      std::filesystem::temp_directory_path() / "plenwick_damaged.png";
  { std::ofstream(damaged) << "not a picture"; }
  const std::wstring damagedName = damaged.wstring();
  EXPECT_EQ(s.Load(damagedName.c_str(), nullptr, -1, -1), 0);
  // This file lies outside folder_, so the fixture's clean-up would not remove it.
  std::filesystem::remove(damaged);
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_EQ(Reports[0],
            ReportFor(ColourMissing, damagedName,
                      L"The file is damaged or is not a picture of a kind this program reads."));

  Reports.clear();
  // While failures are reported, a missing mask does not fail the load: it returns 1 and the pixel
  // keeps its own alpha.
  EXPECT_EQ(s.Load(present, missing, -1, -1), 1) << "the colour picture stays";
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_EQ(Reports[0],
            ReportFor(MaskMissing, missing, L"The system cannot find the file specified."));
  EXPECT_EQ(s.Pixels[0], 0xFF010203u);
}

TEST_F(SpriteLoad, QuietFailureLeavesTheOptionsForTheNextLoad) {
  const wchar_t* present = folder_.Write("p.png", 1, 1, {0xFF010203});
  const wchar_t* missing = folder_.Missing("missing.png");

  BaseSPR s(present, nullptr, -1, -1);
  ReportLoadFailure = 0;
  NextDotScale = 3;
  LoadTint = 0xFF7F7F7F;
  EXPECT_EQ(s.Load(missing, nullptr, -1, -1), 0);
  EXPECT_TRUE(Reports.empty());
  EXPECT_EQ(s.Pixels, nullptr) << "the old picture was released first";
  EXPECT_EQ(ReportLoadFailure, 1) << "only one failure is quiet";
  // The options wait, so a second try under another name still gets them.
  EXPECT_EQ(NextDotScale, 3);
  EXPECT_EQ(LoadTint, 0xFF7F7F7Fu);

  // The mask's quiet failure leaves the sprite empty as well, colour read or not.
  ReportLoadFailure = 0;
  // Unlike the reported case, a quiet mask failure fails the whole load and returns 0.
  // ReportLoadFailure had to be cleared again because the first failure set it back to 1.
  EXPECT_EQ(s.Load(present, missing, -1, -1), 0);
  EXPECT_TRUE(Reports.empty());
  EXPECT_EQ(s.Pixels, nullptr);
  EXPECT_EQ(s.Name, nullptr);
  EXPECT_EQ(NextDotScale, 3);

  EXPECT_EQ(s.Load(present, nullptr, -1, -1), 1);
  EXPECT_EQ(s.DotScale, 3) << "the load after the quiet failures takes the options";
  // Red is 127 >> 8 = 0, green 254 >> 8 = 0 and blue 381 >> 8 = 1.
  EXPECT_EQ(s.Pixels[0], 0xFF000001u) << "and the tint: 1, 2, 3 times 127 >> 8";
  EXPECT_EQ(NextDotScale, 0);
  EXPECT_EQ(LoadTint, 0xFFFFFFFFu);
}

// The quiet setting belongs to the next load that reads a name: a sprite made empty in
// between (a member, a default-constructed one) does not use it up, so the failure comes
// back as 0 for the program to handle, with its text kept for the program to show.
TEST_F(SpriteLoad, AQuietFailureIsLeftForTheLoadThatReadsAName) {
  const wchar_t* missing = folder_.Missing("gone.png");
  ReportLoadFailure = 0;
  BaseSPR empty;
  BaseSPR s(nullptr, nullptr, -1, -1);
  EXPECT_EQ(ReportLoadFailure, 0) << "a load without names fails nothing";
  EXPECT_EQ(s.Load(missing, nullptr, -1, -1), 0);
  EXPECT_TRUE(Reports.empty());
  EXPECT_EQ(ReportLoadFailure, 1);
  EXPECT_EQ(std::wstring(LastLoadFailure()),
            ReportFor(ColourMissing, missing, L"The system cannot find the file specified."));

  // A reported failure keeps its text as well; a successful load empties it.
  const wchar_t* present = folder_.Write("here.png", 1, 1, {0xFF010203});
  EXPECT_EQ(s.Load(present, missing, -1, -1), 1);
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_EQ(std::wstring(LastLoadFailure()), Reports[0]);
  EXPECT_EQ(s.Load(present, nullptr, -1, -1), 1);
  EXPECT_EQ(std::wstring(LastLoadFailure()), L"");
}

// A relative name is a file in the current folder, as the system opens it; the report
// names the full path that was looked for.
TEST_F(SpriteLoad, RelativeNamesAreLookedForInTheCurrentFolder) {
  folder_.Write("near.png", 1, 1, {0xFF0A0B0C});
  std::filesystem::create_directories(folder_.Path() / "sub");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder_.Path() / "sub");
  BaseSPR found(L"../near.png", nullptr, -1, -1);
  BaseSPR lost(L"art/far.png", nullptr, -1, -1);
  std::filesystem::current_path(before);
  ASSERT_NE(found.Pixels, nullptr) << (Reports.empty() ? L"" : Reports[0]).size();
  EXPECT_EQ(found.Pixels[0], 0xFF0A0B0Cu);
  ASSERT_EQ(Reports.size(), 1u);
  const std::wstring full = (folder_.Path() / "sub" / "art" / "far.png").wstring();
  EXPECT_EQ(Reports[0],
            ReportFor(ColourMissing, full, L"The system cannot find the path specified."))
      << WideToUtf8(Reports[0]);
}

TEST_F(SpriteLoad, ReloadReplacesThePicture) {
  const wchar_t* first = folder_.Write("a.png", 2, 1, {0xFF000001, 0x00000002});
  const wchar_t* second = folder_.Write("b.png", 1, 3, {0xFF000003, 0xFF000004, 0xFF000005});
  BaseSPR s(first, nullptr, -1, -1);
  EXPECT_EQ(s.VaryingAlpha, 1);
  EXPECT_EQ(s.Load(second, nullptr, -1, -1), 1);
  EXPECT_EQ(s.Width, 1);
  EXPECT_EQ(s.Height, 3);
  // The first picture had alphas 0xFF and 0x00; the flag is worked out afresh for the new one, so
  // no old value lingers.
  EXPECT_EQ(s.VaryingAlpha, 0);
  EXPECT_EQ(s.Name, second);
  EXPECT_EQ(PixelsOf(s), (std::vector<Pixel>{0xFF000003, 0xFF000004, 0xFF000005}));
}

// A requested size scales the picture before its pixels are read.
TEST_F(SpriteLoad, RequestedSizeScalesOnLoad) {
  const wchar_t* name = folder_.Write("big.png", 8, 4, std::vector<Pixel>(32, 0xFF336699));
  BaseSPR s(name, nullptr, 4, 2);
  ASSERT_NE(s.Pixels, nullptr);
  // The 8 x 4 file takes the size asked for, where -1, -1 in the other tests keeps the file's own.
  // Only the size is checked here, not the scaled pixel values.
  EXPECT_EQ(s.Width, 4);
  EXPECT_EQ(s.Height, 2);
}

}  // namespace
