#include "host/frame_buffer.h"

#include "host/host.h"
#include "host/timers.h"
#include "host/window.h"
#include "render/surface.h"
#include "render/viewport.h"

FrameBufferRecord FrameBuffer = {nullptr, nullptr, nullptr, nullptr};

int32_t CreateFrameBuffer() {
  if (FrameBuffer.MemoryDC.load()) ReleaseFrameBuffer();
  // The DIB is made at the screen size of this moment; the target takes its size from the
  // DIB, never from the screen size, which may change afterwards.
  const int32_t width = ScreenWidth.load(), height = ScreenHeight.load();
  HDC memory = CreateCompatibleDC(WindowDC);
  if (!memory) return 0;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;  // positive: bottom-up
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(WindowDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) {
    // Nothing can be drawn without the pixels: no frame buffer at all, as without a DC.
    if (bitmap) DeleteObject(bitmap);
    DeleteDC(memory);
    return 0;
  }
  FrameBuffer.Bitmap = bitmap;
  FrameBuffer.Pixels = static_cast<Pixel*>(bits);
  FrameBuffer.PreviousBitmap = SelectObject(memory, bitmap);
  FrameBufferPixels = FrameBuffer.Pixels;
  FrameBufferPixelCount = width * height;
  FrameBufferWidth = width;
  FrameBufferHeight = height;
  FrameBuffer.MemoryDC = memory;
  return 1;
}

void ReleaseFrameBuffer() {
  // First the render state lets go of the block: slots that recorded it are emptied and a
  // viewport on it is left without pixels, so nothing reaches the DIB once it is gone.
  ForgetFrameBufferBlock();
  if (HDC memory = FrameBuffer.MemoryDC.exchange(nullptr)) {
    SelectObject(memory, FrameBuffer.PreviousBitmap);
    DeleteObject(FrameBuffer.Bitmap);
    DeleteDC(memory);
    FrameBuffer.Bitmap = nullptr;
    FrameBuffer.PreviousBitmap = nullptr;
  }
  FrameBuffer.Pixels = nullptr;
}

int32_t SetUpFrameBuffer() {
  ReleaseFrameBuffer();
  if (!CreateFrameBuffer()) return 0;
  TargetFrameBuffer(1);
  if (RenderHooks.FrameStart)
    StartFrameTimer();
  else
    ClearFrameBuffer();
  return 1;
}

namespace {
// Normal and Screensaver mode: the window follows the screen size, centred as at start.
void ResizeWindow(void*) {
  const int width = ScreenWidth.load(), height = ScreenHeight.load();
  const int x = GetSystemMetrics(SM_CXSCREEN) / 2 - width / 2;
  const int y = GetSystemMetrics(SM_CYSCREEN) / 2 - height / 2;
  SetWindowPos(MainWindow, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}
}  // namespace

int32_t RebuildFrameBuffer() {
  const bool wasTarget = Viewport.PixelBase != nullptr && Viewport.PixelBase == FrameBufferPixels;
  // A viewport over the whole old frame buffer covers the whole new one; any other keeps
  // its rectangle, clamped to the new size.
  const bool whole = wasTarget && Viewport.FullWidth == 1 && Viewport.FullHeight == 1;
  ReleaseFrameBuffer();
  if (MainWindow && !PreviewMode && !ConfigMode) RunOnWindowThread(ResizeWindow, nullptr);
  if (!CreateFrameBuffer()) return 0;
  if (whole) Viewport.Left = -1;
  if (wasTarget) TargetFrameBuffer(0);
  ClearFrameBuffer();
  return 1;
}

void Present() {
  HDC memory = FrameBuffer.MemoryDC.load();
  if (!memory) return;
  ViewportRecord& v = Viewport;
  if (FullRedraw) {
    if (v.IsScreen) {
      BitBlt(WindowDC, 0, 0, v.TargetWidth, v.TargetHeight, memory, 0, 0, SRCCOPY);
      FullRedraw = 0;
      WakeWindowThread();
    }
    return;
  }
  if (v.IsScreen && v.ViewWidth > 0 && v.ViewHeight > 0) {
    BitBlt(WindowDC, v.Left, v.Top, v.ViewWidth, v.ViewHeight, memory, v.Left, v.Top, SRCCOPY);
    WakeWindowThread();
  }
}

void PresentRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  HDC memory = FrameBuffer.MemoryDC.load();
  if (!memory) return;
  BitBlt(WindowDC, x, y, width, height, memory, x, y, SRCCOPY);
  WakeWindowThread();
}
