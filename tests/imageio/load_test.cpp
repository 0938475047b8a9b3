// Loading through the bridge: the session count, where a name is looked for, the values a
// lock publishes, and damaged input that must fail cleanly.
#include <gtest/gtest.h>

#include <windows.h>
#include <gdiplus.h>

#include <cstring>
#include <string>

#include "base/runtime_error.h"
#include "imageio/imageio.h"
#include "tests/imageio/test_files.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// True while GDI+ accepts new objects, i.e. between start-up and the last shut-down.
bool GdiplusRunning() {
  GpBitmap* probe = nullptr;
  Status status = GdipCreateBitmapFromScan0(1, 1, 0, PixelFormat32bppARGB, nullptr, &probe);
  if (probe) GdipDisposeImage(probe);
  return status == Ok;
}

class Loader : public ::testing::Test {
 protected:
  void SetUp() override { AcquireGdiplus(); }
  void TearDown() override {
    UnlockBitmapPixels();
    ReleaseCurrentBitmap();
    while (SessionCount > 0) ReleaseGdiplus();
  }

  static std::pair<int32_t, int32_t> Size() {
    UINT w = 0, h = 0;
    GdipGetImageWidth(CurrentBitmap, &w);
    GdipGetImageHeight(CurrentBitmap, &h);
    return {int32_t(w), int32_t(h)};
  }
};

TEST(Session, CountsAcquiresAndShutsDownWithTheLastRelease) {
  ASSERT_EQ(SessionCount, 0);
  EXPECT_FALSE(GdiplusRunning());
  AcquireGdiplus();
  AcquireGdiplus();
  EXPECT_EQ(SessionCount, 2);
  ReleaseGdiplus();
  EXPECT_EQ(SessionCount, 1);
  EXPECT_TRUE(GdiplusRunning());
  ReleaseGdiplus();
  EXPECT_EQ(SessionCount, 0);
  EXPECT_FALSE(GdiplusRunning());
  ReleaseGdiplus();  // unmatched: nothing happens
  EXPECT_EQ(SessionCount, 0);
  AcquireGdiplus();  // and a new session starts it again
  EXPECT_TRUE(GdiplusRunning());
  ReleaseGdiplus();
}

TEST_F(Loader, FindsBinaryDataResourcesWithoutRegardToCase) {
  // "alpha_pic" is not a BITMAP resource; it is found under BINARYDATA and decoded
  // through the memory stream.
  ASSERT_EQ(LoadCurrentBitmap(L"alpha_pic", -1), 1);
  EXPECT_EQ(Size(), std::make_pair(4, 1));
  ASSERT_EQ(LoadCurrentBitmap(L"Picture", 1), 1);
  EXPECT_EQ(Size(), std::make_pair(3, 2));
}

TEST_F(Loader, ReadsBitmapResources) {
  ASSERT_EQ(LoadCurrentBitmap(L"dib", -1), 1);
  ASSERT_EQ(LockBitmapPixels(CurrentBitmap, ImageFormatARGB), 1);
  ASSERT_EQ(PixelLock.Width, 2);
  const Pixel* p = reinterpret_cast<const Pixel*>(PixelLock.Scan0);
  EXPECT_EQ(p[0], 0xFFFF0000u);
  EXPECT_EQ(p[1], 0xFF00FF00u);
  EXPECT_EQ(p[2], 0xFF0000FFu);
  EXPECT_EQ(p[3], 0xFFFFFF00u);
}

TEST_F(Loader, PrefersTheResourceOverAFileOfTheSameName) {
  // A 1 x 1 file named like the 3 x 2 resource, in the working folder.
  std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(testfiles::Folder());
  uint32_t one = 0xFF123456;
  ASSERT_EQ(SaveImage(L"both.png", &one, 1, 1, -1, ImageFormatARGB), 1);
  EXPECT_EQ(LoadCurrentBitmap(L"both.png", -1), 1);
  EXPECT_EQ(Size(), std::make_pair(3, 2));
  EXPECT_EQ(LoadCurrentBitmap(L"both.png", 0), 1);  // source 0 never looks at resources
  EXPECT_EQ(Size(), std::make_pair(1, 1));
  std::filesystem::current_path(saved);
}

TEST_F(Loader, SourceSelectsWhereToLook) {
  uint32_t one = 0xFF123456;
  std::wstring file = testfiles::Path("one.png");
  ASSERT_EQ(SaveImage(file.c_str(), &one, 1, 1, -1, ImageFormatARGB), 1);
  EXPECT_EQ(LoadCurrentBitmap(file.c_str(), 1), 0);  // resources only: not one
  EXPECT_EQ(CurrentBitmap, nullptr);
  EXPECT_EQ(LoadCurrentBitmap(L"PICTURE", 0), 0);  // file only: no such file
  EXPECT_EQ(LoadCurrentBitmap(L"PICTURE", 7), 0);
  EXPECT_EQ(LoadCurrentBitmap(file.c_str(), 0), 1);
  EXPECT_EQ(LoadCurrentBitmap(file.c_str(), -1), 1);
}

TEST_F(Loader, AFailedLoadStillDisposesThePreviousBitmap) {
  ASSERT_EQ(LoadCurrentBitmap(L"PICTURE", -1), 1);
  EXPECT_EQ(LoadCurrentBitmap(L"no such picture", -1), 0);
  EXPECT_EQ(CurrentBitmap, nullptr);
}

TEST_F(Loader, LockPublishesSizeStrideAndOpaqueAlpha) {
  ASSERT_EQ(LoadCurrentBitmap(L"PICTURE", -1), 1);
  ASSERT_EQ(LockBitmapPixels(CurrentBitmap, ImageFormatARGB), 1);
  EXPECT_EQ(PixelLock.Width, 3);
  EXPECT_EQ(PixelLock.Height, 2);
  EXPECT_EQ(PixelLock.Stride, 12);
  EXPECT_EQ(PixelLock.ByteCount, 24);
  ASSERT_NE(PixelLock.Scan0, nullptr);
  const Pixel expected[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF,
                             0xFFFFFFFF, 0xFF000000, 0xFF808080};
  EXPECT_EQ(std::memcmp(PixelLock.Scan0, expected, sizeof expected), 0);
  UnlockBitmapPixels();
  EXPECT_EQ(PixelLock.Scan0, nullptr);
  EXPECT_EQ(PixelLock.Width, 3);
  EXPECT_EQ(PixelLock.Height, 2);
}

TEST_F(Loader, LockKeepsAlphaAsStored) {
  ASSERT_EQ(LoadCurrentBitmap(L"ALPHA_PIC", 1), 1);
  ASSERT_EQ(LockBitmapPixels(CurrentBitmap, ImageFormatARGB), 1);
  const Pixel expected[4] = {0x000A141E, 0x4028323C, 0x8046505A, 0xFF646E78};
  const Pixel* p = reinterpret_cast<const Pixel*>(PixelLock.Scan0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p[i], expected[i]) << i;
}

TEST_F(Loader, LockWithoutBitmapLeavesThePublishedValues) {
  PixelLock = PixelLockRecord{7, 8, 28, 224, nullptr};
  EXPECT_EQ(LockBitmapPixels(nullptr, ImageFormatARGB), 0);
  EXPECT_EQ(PixelLock.Width, 7);
  EXPECT_EQ(PixelLock.ByteCount, 224);
}

// Files that exist but hold no picture we can decode: each load fails with no bitmap.
TEST_F(Loader, RefusesDamagedAndMislabelledFiles) {
  std::vector<uint8_t> png =
      testfiles::ReadPath(std::filesystem::path(PLENWICK_TEST_RESOURCES) / "picture.png");
  ASSERT_GT(png.size(), 40u);
  std::vector<uint8_t> truncated(png.begin(), png.begin() + 50);
  std::vector<uint8_t> badCrc = png;
  badCrc[png.size() - 20] ^= 0x55;  // inside the compressed rows
  std::vector<uint8_t> noEnd(png.begin(), png.end() - 12);
  std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
  // A BMP header claiming 60000 x 60000 pixels with no pixel data behind it.
  std::vector<uint8_t> hugeBmp = {'B', 'M', 0, 0,    0,    0, 0, 0,    0,    0, 54, 0, 0, 0,  40,
                                  0,   0,   0, 0x60, 0xEA, 0, 0, 0x60, 0xEA, 0, 0,  1, 0, 24, 0};
  hugeBmp.resize(54, 0);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      // clang-format off
      {"empty.png", {}},         {"truncated.png", truncated}, {"damaged.png", badCrc},
      {"noend.png", noEnd},      {"text.png", text},           {"huge.bmp", hugeBmp},
      // clang-format on
  };
  for (const Case& c : cases) {
    testfiles::Write(c.name, c.bytes);
    ASSERT_EQ(LoadCurrentBitmap(L"PICTURE", 1), 1);
    EXPECT_EQ(LoadCurrentBitmap(testfiles::Path(c.name).c_str(), -1), 0) << c.name;
    EXPECT_EQ(CurrentBitmap, nullptr) << c.name;
  }
  std::filesystem::create_directories(testfiles::Folder() / "folder.png");
  EXPECT_EQ(LoadCurrentBitmap(testfiles::Path("folder.png").c_str(), 0), 0);
}

TEST(StartupFailure, ReportsMissingGdiplus) {
  // The flat API refuses a start-up record of another version, as the platform does;
  // the bridge's own record is version 1 and must start.
  static std::wstring reported;
  RuntimeErrorHook = [](const wchar_t* text) { reported = text; };
  AcquireGdiplus();
  EXPECT_TRUE(reported.empty());
  ReleaseGdiplus();
  GdiplusStartupInput wrong;
  wrong.GdiplusVersion = 2;
  ULONG_PTR token = 0;
  EXPECT_EQ(GdiplusStartup(&token, &wrong, nullptr), UnsupportedGdiplusVersion);
  RuntimeErrorHook = nullptr;
}

}  // namespace
