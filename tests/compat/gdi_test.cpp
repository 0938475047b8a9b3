/*
 * Exercises GDI drawing and icon decoding by comparing pixels with computed values. The drawing
 * tests create a popup window, draw through its device context, read the window back into a
 * vector, top row first, and then release the context and destroy the window. Bitmap pixels reach
 * the window through a memory context that has the bitmap selected. The icon test needs no window:
 * it builds an .ico file in memory, has it decoded and looks at the resulting pixels. The tests
 * share only the window class, which is registered on first use.
 */
#include <gtest/gtest.h>

#include <vector>

#include "win32/compat.h"
#include "windows.h"

namespace {

// The static flag keeps later calls from registering the class again. The black background matters
// to the callers, which count a pixel they did not draw as 0. The caller destroys the window.
HWND MakeWindow(int width, int height) {
  static bool registered = false;
  if (!registered) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"GdiTest";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    RegisterClassW(&wc);
    registered = true;
  }
  return CreateWindowExW(0, L"GdiTest", L"", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                         nullptr, nullptr);
}

// A positive height asks for a bottom-up section, so the first row in memory is the lowest of the
// picture. The pixels behind bits belong to the bitmap and go with it.
HBITMAP MakeDib(HDC dc, int width, int height, uint32_t** bits) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* p = nullptr;
  HBITMAP b = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &p, nullptr, 0);
  *bits = static_cast<uint32_t*>(p);
  return b;
}

TEST(Gdi, BottomUpDibBlitsWithRowZeroOnTopAndClips) {
  const int W = 12, H = 8;
  HWND w = MakeWindow(W, H);
  HDC windowDC = GetDC(w);
  HDC memory = CreateCompatibleDC(windowDC);
  uint32_t* bits = nullptr;
  HBITMAP dib = MakeDib(windowDC, W, H, &bits);
  ASSERT_NE(dib, nullptr);
  ASSERT_EQ(reinterpret_cast<uintptr_t>(bits) % 16, 0u);
  EXPECT_EQ(bits[0], 0u);  // fresh DIB sections are zero
  // Picture pixel (x, y) is at memory row H-1-y.
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) bits[(H - 1 - y) * W + x] = uint32_t(y << 8 | x);
  // The bitmap selected before is kept, as it has to go back into the context before dib can be
  // deleted.
  HGDIOBJ previous = SelectObject(memory, dib);
  ASSERT_NE(previous, nullptr);
  EXPECT_FALSE(DeleteObject(dib));  // still selected

  // Source and destination positions are equal in these blits, so a copied pixel keeps the value
  // of its own place: (3, 2) shows 0x203, read from bits[5 * 12 + 3].
  ASSERT_TRUE(BitBlt(windowDC, 3, 2, 4, 3, memory, 3, 2, SRCCOPY));
  ASSERT_TRUE(BitBlt(windowDC, 10, 6, 50, 50, memory, 10, 6, SRCCOPY));  // clipped at the edge
  ASSERT_TRUE(BitBlt(windowDC, -2, -2, 3, 3, memory, -2, -2, SRCCOPY));  // clipped at the origin
  std::vector<uint32_t> shown(W * H);
  ASSERT_TRUE(CompatReadWindowPixels(w, shown.data(), W, H));
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      // What is left after clipping: the whole 4 x 3 block, a 2 x 2 corner from (10, 6) and the
      // single pixel (0, 0).
      const bool copied =
          (x >= 3 && x < 7 && y >= 2 && y < 5) || (x >= 10 && y >= 6) || (x < 1 && y < 1);
      EXPECT_EQ(shown[y * W + x], copied ? uint32_t(y << 8 | x) : 0u) << x << "," << y;
    }
  }
  EXPECT_FALSE(BitBlt(windowDC, 0, 0, 1, 1, memory, 0, 0, 0x00EE0086));  // only SRCCOPY

  SelectObject(memory, previous);
  EXPECT_TRUE(DeleteObject(dib));
  EXPECT_TRUE(DeleteDC(memory));
  EXPECT_EQ(ReleaseDC(w, windowDC), 1);
  EXPECT_EQ(ReleaseDC(w, windowDC), 0);  // a released DC is gone
  DestroyWindow(w);
}

TEST(Gdi, FillRectUsesStockBrushColours) {
  HWND w = MakeWindow(8, 4);
  HDC dc = GetDC(w);
  const RECT all = {-5, -5, 50, 50};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH)));
  // Right and bottom are exclusive: columns 2 and 3 of rows 1 and 2 turn grey, and (4, 3) keeps
  // the darker fill.
  const RECT part = {2, 1, 4, 3};
  FillRect(dc, &part, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  std::vector<uint32_t> shown(32);
  ASSERT_TRUE(CompatReadWindowPixels(w, shown.data(), 8, 4));
  EXPECT_EQ(shown[0], 0x404040u);
  EXPECT_EQ(shown[1 * 8 + 2], 0x808080u);
  EXPECT_EQ(shown[2 * 8 + 3], 0x808080u);
  EXPECT_EQ(shown[3 * 8 + 4], 0x404040u);
  // Each setter returns the value it replaces, so the first call shows the default and the second
  // what the first one set. TA_TOP is 0 and adds nothing to TA_CENTER.
  EXPECT_EQ(SetTextAlign(dc, TA_CENTER | TA_TOP), 0u);
  EXPECT_EQ(SetTextAlign(dc, 0), UINT(TA_CENTER));
  EXPECT_EQ(SetTextColor(dc, 0xFFFFFF), 0u);
  ReleaseDC(w, dc);
  DestroyWindow(w);
}

// Text: the background box in OPAQUE mode, strokes in the text colour, centred on x.
TEST(Gdi, TextOutDrawsCentredStrokesOnItsBackground) {
  const int W = 40, H = 12;
  HWND w = MakeWindow(W, H);
  HDC dc = GetDC(w);
  SetBkColor(dc, 0x7F7F7F);
  SetTextColor(dc, RGB(255, 0, 0));
  SetTextAlign(dc, TA_CENTER | TA_TOP);
  ASSERT_TRUE(TextOutW(dc, 20, 1, L"I", 1));
  std::vector<uint32_t> shown(W * H);
  ASSERT_TRUE(CompatReadWindowPixels(w, shown.data(), W, H));
  // The extremes start outside the window, so the first drawn pixel replaces both.
  int ink = 0, box = 0, left = W, right = -1;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const uint32_t p = shown[y * W + x];
      // RGB() puts red in the low byte, while the pixels read back hold it in bits 16 to 23.
      if (p == 0xFF0000u) ++ink;
      if (p != 0) {
        ++box;
        left = std::min(left, x);
        right = std::max(right, x);
        EXPECT_TRUE(y >= 1 && y < 11) << y;  // ten rows from y
      }
    }
  }
  EXPECT_GT(ink, 4);                                    // the stroke of the capital
  EXPECT_GT(box, ink);                                  // on its grey box
  // A box over columns 16 to 23 gives (16 + 23 + 1) / 2 = 20; the tolerance of one allows for
  // rounding.
  EXPECT_LE(std::abs((left + right + 1) / 2 - 20), 1);  // centred on x
  ReleaseDC(w, dc);
  DestroyWindow(w);
}

TEST(Gdi, RejectsDibsItCannotMake) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 4;
  info.bmiHeader.biHeight = 4;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  // Starts non-null, so the check below proves that the failed call cleared it.
  void* bits = reinterpret_cast<void*>(1);
  EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  EXPECT_EQ(bits, nullptr);
}

}  // namespace

#include "icon.h"

namespace {

// An .ico file with a 1 x 1 and a 2 x 2 picture, both 32-bit DIBs stored bottom-up.
std::vector<uint8_t> IcoFile(bool alpha) {
  std::vector<uint8_t> f;
  auto put16 = [&](uint16_t v) {
    f.push_back(uint8_t(v));
    f.push_back(uint8_t(v >> 8));
  };
  auto put32 = [&](uint32_t v) {
    put16(uint16_t(v));
    put16(uint16_t(v >> 16));
  };
  put16(0);
  put16(1);
  put16(2);
  // Mask rows are padded to 4 bytes, which makes 48 bytes for the small picture and 64 for the
  // large.
  const uint32_t small = 40 + 4 + 4, large = 40 + 16 + 8;  // header, pixels, mask
  // The 6-byte file header and two 16-byte entries come first, so the pictures start at 38 and 38
  // + 48 = 86.
  const uint32_t first = 6 + 32;
  for (int i = 0; i < 2; ++i) {
    f.push_back(uint8_t(i + 1));
    f.push_back(uint8_t(i + 1));
    f.push_back(0);
    f.push_back(0);
    put16(1);
    put16(32);
    put32(i ? large : small);
    put32(i ? first + small : first);
  }
  for (int size = 1; size <= 2; ++size) {
    put32(40);
    put32(uint32_t(size));
    // An icon's header counts the colour rows and the mask rows together, hence twice the height.
    put32(uint32_t(size * 2));
    put16(1);
    put16(32);
    for (int k = 0; k < 6; ++k) put32(0);
    // The colour names its picture and place: size 2, row 1, column 1 gives 0x211, so a pixel from
    // the small picture would show as 0x1xx.
    for (int row = size - 1; row >= 0; --row)  // bottom-up
      for (int x = 0; x < size; ++x)
        put32((alpha ? 0x80000000u : 0u) | uint32_t(row * 16 + x + size * 256));
    for (int k = 0; k < size; ++k) put32(0);  // AND mask rows
  }
  return f;
}

TEST(Gdi, IconsComeFromTheLargestPictureOfAnIcoFile) {
  for (bool alpha : {true, false}) {
    const std::vector<uint8_t> file = IcoFile(alpha);
    HICON icon = compat::IconFromIcoData(file.data(), file.size());
    ASSERT_NE(icon, nullptr);
    int w = 0, h = 0;
    const uint32_t* pixels = nullptr;
    ASSERT_TRUE(compat::IconPixels(icon, &w, &h, &pixels));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    const uint32_t a = alpha ? 0x80000000u : 0xFF000000u;  // no alpha at all: opaque
    EXPECT_EQ(pixels[0], a | 0x200u);                      // top row first
    EXPECT_EQ(pixels[3], a | 0x211u);
  }
  std::vector<uint8_t> cut = IcoFile(true);
  // 60 bytes keep the directory whole but end inside the first picture (38 to 86) and before the
  // second.
  cut.resize(60);
  EXPECT_EQ(compat::IconFromIcoData(cut.data(), cut.size()), nullptr);
  EXPECT_EQ(LoadIconW(GetModuleHandleW(nullptr), L"ICON_MAIN"), nullptr);  // no resources here
  EXPECT_NE(LoadIconW(nullptr, IDI_APPLICATION), nullptr);
}

}  // namespace
