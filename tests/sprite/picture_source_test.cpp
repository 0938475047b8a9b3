// The seam between sprites and whatever reads their pictures: a source of our own here, so
// the rule is seen without any codec.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/runtime_error.h"
#include "sprite/picture_source.h"
#include "sprite/sprite.h"

namespace {

// Runs BaseSPR::Load against a pair of hand-written callbacks in PictureSource, so opens and
// closes can be counted. The opener serves one fixed picture under the name "two" and refuses any
// other name with a reason text. The tests then compare the sprite's pixels, the recorded reports
// and the counters. These globals are shared by the tests, so the fixture clears them before each
// one and puts the earlier PictureSource back afterwards.
std::vector<std::wstring> Reports;
int Opens = 0, Closes = 0;
// A 2 x 2 picture stored with a padded stride, so a copy that ignores the stride shows.
const Pixel Stored[] = {0x80112233, 0xFF445566, 0xDEADBEEF, 0x7F778899, 0xFFAABBCC, 0xDEADBEEF};

bool OpenTwoByTwo(const wchar_t* name, int32_t, int32_t, SpritePicture* picture,
                  std::wstring* failure) {
  if (std::wstring(name) != L"two") {
    *failure = L"/pictures/" + std::wstring(name) + L"\nNo such file.";
    return false;
  }
  ++Opens;
  *picture = {2, 2, 12, reinterpret_cast<const uint8_t*>(Stored)};
  return true;
}
void CloseTwoByTwo() { ++Closes; }

class PictureSourceSeam : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = PictureSource;
    Reports.clear();
    Opens = Closes = 0;
    RuntimeErrorHook = [](const wchar_t* text) { Reports.emplace_back(text); };
  }
  void TearDown() override {
    RuntimeErrorHook = nullptr;
    PictureSource = saved_;
  }
  PictureSourceRecord saved_{};
};

TEST_F(PictureSourceSeam, LoadCopiesTheOpenPictureRowByRowAndClosesIt) {
  PictureSource = {OpenTwoByTwo, CloseTwoByTwo};
  BaseSPR s;
  ASSERT_EQ(s.Load(L"two", nullptr, -1, -1), 1);
  EXPECT_EQ(s.Width, 2);
  EXPECT_EQ(s.Height, 2);
  // The stride of 12 bytes is three pixels, so row 1 begins at Stored[3]; stepping by 8 bytes
  // would yield 0xDEADBEEF as the third pixel.
  EXPECT_EQ(std::vector<Pixel>(s.Pixels, s.Pixels + 4),
            (std::vector<Pixel>{0x80112233, 0xFF445566, 0x7F778899, 0xFFAABBCC}));
  EXPECT_EQ(s.VaryingAlpha, 1);
  EXPECT_EQ(Opens, 1);
  EXPECT_EQ(Closes, 1);
  EXPECT_TRUE(Reports.empty());
}

TEST_F(PictureSourceSeam, AFailedOpenIsReportedWithTheSourcesReason) {
  PictureSource = {OpenTwoByTwo, CloseTwoByTwo};
  BaseSPR s;
  EXPECT_EQ(s.Load(L"gone.png", nullptr, -1, -1), 0);
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_EQ(
      Reports[0],
      L"BaseSPR : Load : JPG, GIF, PNG or BMP Resource Not Found\n\n/pictures/gone.png\nNo such file.");
  // A failed open owes no close.
  EXPECT_EQ(Closes, 0);
}

TEST_F(PictureSourceSeam, WithoutASourceEveryNameIsNotFound) {
  PictureSource = {nullptr, nullptr};
  BaseSPR s;
  EXPECT_EQ(s.Load(L"two", nullptr, -1, -1), 0);
  EXPECT_EQ(s.Pixels, nullptr);
  ASSERT_EQ(Reports.size(), 1u);
  // With no source there is no reason to add, so the text ends without the blank line and path.
  EXPECT_EQ(Reports[0], L"BaseSPR : Load : JPG, GIF, PNG or BMP Resource Not Found");
}

}  // namespace
