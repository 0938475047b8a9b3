#include "host/frame_buffer.h"

#include "host/host.h"
#include "host/timers.h"
#include "render/viewport.h"

FrameBufferRecord FrameBuffer = {nullptr, nullptr, nullptr, nullptr};

int32_t CreateFrameBuffer() {
  if (FrameBuffer.MemoryDC.load()) ReleaseFrameBuffer();
  HDC memory = CreateCompatibleDC(WindowDC);
  if (!memory) return 0;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = ScreenWidth;
  info.bmiHeader.biHeight = ScreenHeight;  // positive: bottom-up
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
  FrameBufferPixelCount = ScreenWidth * ScreenHeight;
  FrameBufferBitmap = bitmap;
  FrameBuffer.MemoryDC = memory;
  return 1;
}

void ReleaseFrameBuffer() {
  if (HDC memory = FrameBuffer.MemoryDC.exchange(nullptr)) {
    SelectObject(memory, FrameBuffer.PreviousBitmap);
    DeleteObject(FrameBuffer.Bitmap);
    DeleteDC(memory);
    FrameBuffer.Bitmap = nullptr;
    FrameBuffer.PreviousBitmap = nullptr;
  }
  FrameBuffer.Pixels = nullptr;
  FrameBufferPixels = nullptr;
  FrameBufferPixelCount = 0;
  FrameBufferBitmap = nullptr;
}

int32_t SetUpFrameBuffer() {
  ReleaseFrameBuffer();
  if (!CreateFrameBuffer()) return 0;
  Viewport.PixelBase = FrameBuffer.Pixels;
  SetViewport(Viewport.Left, Viewport.Top, Viewport.Right, Viewport.Bottom, 0, BottomUp);
  if (RenderHooks.FrameStart) StartFrameTimer();
  else ClearFrameBuffer();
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
    }
    return;
  }
  if (v.IsScreen && v.ViewWidth > 0 && v.ViewHeight > 0)
    BitBlt(WindowDC, v.Left, v.Top, v.ViewWidth, v.ViewHeight, memory, v.Left, v.Top, SRCCOPY);
}

void PresentRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  HDC memory = FrameBuffer.MemoryDC.load();
  if (!memory) return;
  BitBlt(WindowDC, x, y, width, height, memory, x, y, SRCCOPY);
}
