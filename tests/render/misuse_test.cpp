// The drawing calls' misuse reports: in debug builds each rule broken is said once, naming
// the call and the rule; release builds say nothing. A program of its own, so no other test
// has said a rule first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/disc.h"
#include "render/fill.h"
#include "render/misuse.h"
#include "render/viewport.h"

namespace {

[[maybe_unused]] size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::string SaidBy(void (*draw)()) {
  testing::internal::CaptureStderr();
  draw();
  return testing::internal::GetCapturedStderr();
}

TEST(DrawingMisuse, EachRuleIsSaidOnceNamingTheCallAndTheRule) {
  ASSERT_EQ(Viewport.PixelBase, nullptr) << "the test starts before any target exists";
  const std::string early = SaidBy([] {
    FillRect(0, 0, 9, 9, 0xFFFFFFFFu, Mode::Copy);
    DrawDisc(5, 5, 3.5f, 0xFFFFFFFFu, Mode::Copy);
    ClearViewport();
  });

  // A target, drawn into from what says it is the window's thread.
  std::vector<Pixel> block(64 * 16, 0);
  SetScreenSize(64, 16);
  FrameBufferPixels = block.data();
  FrameBufferPixelCount = 64 * 16;
  FrameBufferWidth = 64;
  FrameBufferHeight = 16;
  TargetFrameBuffer(0);
  ASSERT_NE(Viewport.PixelBase, nullptr);
  DrawingOnWindowThread = [] { return true; };
  const std::string hooked = SaidBy([] {
    DrawDisc(5, 5, 3.5f, 0xFFFFFFFFu, Mode::Copy);
    FillRect(0, 0, 9, 9, 0xFF123456u, Mode::Copy);
  });
  DrawingOnWindowThread = [] { return false; };
  const std::string fine = SaidBy([] { FillRect(0, 0, 3, 3, 0xFF654321u, Mode::Copy); });
  DrawingOnWindowThread = nullptr;
  EXPECT_EQ(block[size_t(15) * 64], 0xFF654321u) << "a call that was told off still draws";
  EXPECT_EQ(fine, "");

#ifdef NDEBUG
  EXPECT_EQ(early, "") << "release builds check nothing";
  EXPECT_EQ(hooked, "");
#else
  EXPECT_EQ(Count(early, "\n"), 1u) << early;
  EXPECT_NE(early.find("FillRect"), std::string::npos) << early;
  EXPECT_NE(early.find("before the frame buffer"), std::string::npos) << early;
  EXPECT_EQ(Count(hooked, "\n"), 1u) << hooked;
  EXPECT_NE(hooked.find("DrawDisc"), std::string::npos) << hooked;
  EXPECT_NE(hooked.find("window's thread"), std::string::npos) << hooked;
#endif
  Viewport.PixelBase = nullptr;
  FrameBufferPixels = nullptr;
  FrameBufferPixelCount = FrameBufferWidth = FrameBufferHeight = 0;
}

}  // namespace
