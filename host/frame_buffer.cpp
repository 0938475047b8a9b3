#include "host/frame_buffer.h"

#include "host/host.h"
#include "host/timers.h"
#include "host/window.h"
#include "render/surface.h"
#include "render/viewport.h"

FrameBufferRecord FrameBuffer = {nullptr, nullptr, nullptr, nullptr};

namespace {
// A DIB section of width x height in a memory DC of its own, not yet the frame buffer;
// false, with nothing left behind, when either could not be had.
bool MakeFrameBuffer(int32_t width, int32_t height, FrameBufferRecord* made) {
  HDC memory = CreateCompatibleDC(WindowDC);
  if (!memory) return false;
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
    return false;
  }
  made->Bitmap = bitmap;
  made->Pixels = static_cast<Pixel*>(bits);
  made->PreviousBitmap = SelectObject(memory, bitmap);
  made->MemoryDC = memory;
  return true;
}

void DiscardFrameBuffer(FrameBufferRecord* made) {
  HDC memory = made->MemoryDC.exchange(nullptr);
  SelectObject(memory, made->PreviousBitmap);
  DeleteObject(made->Bitmap);
  DeleteDC(memory);
}

// Makes made the frame buffer, of width x height; the one before it must be released.
void InstallFrameBuffer(FrameBufferRecord* made, int32_t width, int32_t height) {
  FrameBuffer.Bitmap = made->Bitmap;
  FrameBuffer.PreviousBitmap = made->PreviousBitmap;
  FrameBuffer.Pixels = made->Pixels;
  FrameBufferPixels = made->Pixels;
  FrameBufferPixelCount = width * height;
  FrameBufferWidth = width;
  FrameBufferHeight = height;
  FrameBuffer.MemoryDC = made->MemoryDC.load();
}
}  // namespace

int32_t CreateFrameBuffer() {
  if (FrameBuffer.MemoryDC.load()) ReleaseFrameBuffer();
  // The DIB is made at the screen size of this moment; the target takes its size from the
  // DIB, never from the screen size, which may change afterwards.
  const int32_t width = ScreenWidth.load(), height = ScreenHeight.load();
  FrameBufferRecord made = {nullptr, nullptr, nullptr, nullptr};
  if (!MakeFrameBuffer(width, height, &made)) return 0;
  InstallFrameBuffer(&made, width, height);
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
struct WindowResize {
  int32_t width, height;
  BOOL done;
};

// Normal and Screensaver mode: the window follows the screen size, centred as at start.
void ResizeWindow(void* argument) {
  WindowResize* resize = static_cast<WindowResize*>(argument);
  const int width = resize->width, height = resize->height;
  const int x = GetSystemMetrics(SM_CXSCREEN) / 2 - width / 2;
  const int y = GetSystemMetrics(SM_CYSCREEN) / 2 - height / 2;
  resize->done =
      SetWindowPos(MainWindow, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}
}  // namespace

int32_t RebuildFrameBuffer() {
  const int32_t width = ScreenWidth.load(), height = ScreenHeight.load();
  // The new frame buffer is made, and the window sized for it, before the old one goes: a
  // size that cannot be had leaves the old one, its window and the target as they were.
  FrameBufferRecord made = {nullptr, nullptr, nullptr, nullptr};
  if (!MakeFrameBuffer(width, height, &made)) return 0;
  if (MainWindow && !PreviewMode && !ConfigMode) {
    WindowResize resize = {width, height, FALSE};
    RunOnWindowThread(ResizeWindow, &resize);
    if (!resize.done) {
      DiscardFrameBuffer(&made);
      return 0;
    }
  }
  const bool wasTarget = Viewport.PixelBase != nullptr && Viewport.PixelBase == FrameBufferPixels;
  // A viewport over the whole old frame buffer covers the whole new one; any other keeps
  // its rectangle, clamped to the new size.
  const bool whole = wasTarget && Viewport.FullWidth == 1 && Viewport.FullHeight == 1;
  ReleaseFrameBuffer();
  InstallFrameBuffer(&made, width, height);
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
