#include "host/frame_buffer.h"

#include <algorithm>

#include "host/close_request.h"
#include "host/host.h"
#include "host/timers.h"
#include "host/window_thread.h"
#include "input/input.h"
#include "render/misuse.h"
#include "render/surface.h"
#include "render/viewport.h"

FrameBufferRecord FrameBuffer = {nullptr, nullptr, nullptr, nullptr, 0, 0};
std::atomic<int32_t> AppliedWindowScale{1};

int32_t WindowScaleFor(int32_t width, int32_t height) {
  if (WindowScale <= 1 || width <= 0 || height <= 0) return 1;
  int64_t scale = std::min<int64_t>({WindowScale, MaxScreenSide / width, MaxScreenSide / height});
  while (scale > 1 && !ScreenSizeFits(scale * width, scale * height)) --scale;
  return int32_t(std::max<int64_t>(scale, 1));
}

WindowPlacement PlaceWindowIn(int32_t width, int32_t height, bool scaled, const RECT& area) {
  const int32_t areaWidth = area.right - area.left, areaHeight = area.bottom - area.top;
  int32_t scale = scaled ? WindowScaleFor(width, height) : 1;
  // WindowScaleFor keeps width * scale within the screen limits, so the products fit.
  if (areaWidth > 0 && areaHeight > 0)
    while (scale > 1 && (width * scale > areaWidth || height * scale > areaHeight)) --scale;
  const int32_t w = width * scale, h = height * scale;
  return {scale, area.left + areaWidth / 2 - w / 2, area.top + areaHeight / 2 - h / 2, w, h};
}

RECT WindowRectFor(const WindowPlacement& place) {
  RECT r = {place.x, place.y, place.x + place.width, place.y + place.height};
  AdjustWindowRectEx(&r, WindowStyle, FALSE, 0);
  return r;
}

RECT WholeScreen() { return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

RECT ScreenWorkArea() {
  RECT area = {0, 0, 0, 0};
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0) || area.right <= area.left ||
      area.bottom <= area.top)
    area = WholeScreen();
  return area;
}

bool CallerIsWindowThread() {
  const DWORD window = WindowThreadId.load();
  return window != 0 && window == GetCurrentThreadId();
}

void MouseAtWindowPixel(int32_t x, int32_t y) {
  const int32_t scale = AppliedWindowScale.load();
  if (scale > 1) {
    x = x >= 0 ? x / scale : -((-int64_t(x) + scale - 1) / scale);
    y = y >= 0 ? y / scale : -((-int64_t(y) + scale - 1) / scale);
  }
  MouseMoved(x, y);
}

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
  FrameBuffer.Width = width;
  FrameBuffer.Height = height;
  FrameBuffer.MemoryDC = made->MemoryDC.load();
}
}  // namespace

int32_t CreateFrameBuffer() {
  if (FrameBuffer.MemoryDC.load()) ReleaseFrameBuffer();
  // The DIB is made at the screen size of this moment; the target takes its size from the
  // DIB, never from the screen size, which may change afterwards.
  const int32_t width = ScreenWidth.load(), height = ScreenHeight.load();
  FrameBufferRecord made = {nullptr, nullptr, nullptr, nullptr, 0, 0};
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

// Normal and Screensaver mode: the window follows the screen size (times the window scale
// in Normal mode), centred as at start. Runs on the window's thread.
void ResizeWindow(void* argument) {
  WindowResize* resize = static_cast<WindowResize*>(argument);
  const int32_t before = AppliedWindowScale.load();
  const WindowPlacement place =
      ScreensaverMode ? PlaceWindowIn(resize->width, resize->height, false, WholeScreen())
                      : PlaceWindowIn(resize->width, resize->height, true, ScreenWorkArea());
  AppliedWindowScale = place.scale;  // the window's size limit during the move follows it
  const RECT outer = WindowRectFor(place);
  resize->done = SetWindowPos(MainWindow, nullptr, outer.left, outer.top, outer.right - outer.left,
                              outer.bottom - outer.top, SWP_NOZORDER | SWP_NOACTIVATE);
  if (!resize->done) {
    AppliedWindowScale = before;
    return;
  }
  // The window moved under a pointer that may not have: where the pointer is in it now is
  // read anew, not left as the last move message gave it.
  POINT pointer;
  if (GetCursorPos(&pointer) && ScreenToClient(MainWindow, &pointer))
    MouseAtWindowPixel(pointer.x, pointer.y);
}
}  // namespace

int32_t RebuildFrameBuffer() {
  const int32_t width = ScreenWidth.load(), height = ScreenHeight.load();
  // The new frame buffer is made, and the window sized for it, before the old one goes: a
  // size that cannot be had leaves the old one, its window and the target as they were.
  FrameBufferRecord made = {nullptr, nullptr, nullptr, nullptr, 0, 0};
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

namespace {
// Frame buffer pixels to the same place in the window, scaled.
void Show(HDC memory, int32_t x, int32_t y, int32_t width, int32_t height) {
  const int32_t scale = AppliedWindowScale.load();
  if (scale == 1) {
    BitBlt(WindowDC, x, y, width, height, memory, x, y, SRCCOPY);
  } else {
    SetStretchBltMode(WindowDC, COLORONCOLOR);
    StretchBlt(WindowDC, x * scale, y * scale, width * scale, height * scale, memory, x, y, width,
               height, SRCCOPY);
  }
  WakeWindowThread();
}
}  // namespace

void Present() {
#ifndef NDEBUG
  // Presenting from a hook races with the process thread's drawing (render/misuse.h).
  if (DrawingOnWindowThread && DrawingOnWindowThread())
    ReportDrawingMisuse(DrawingRule::WindowThread, "Present");
#endif
  // A stop point: a close ends the process thread here, between two frames.
  ProcessStopPoint();
  HDC memory = FrameBuffer.MemoryDC.load();
  if (!memory) return;
  ViewportRecord& v = Viewport;
  if (FullRedraw) {
    if (v.IsScreen) {
      Show(memory, 0, 0, v.TargetWidth, v.TargetHeight);
      FullRedraw = 0;
    }
    return;
  }
  if (v.IsScreen && v.ViewWidth > 0 && v.ViewHeight > 0)
    Show(memory, v.Left, v.Top, v.ViewWidth, v.ViewHeight);
}

void PresentRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  HDC memory = FrameBuffer.MemoryDC.load();
  if (!memory) return;
  // Clipped to the frame buffer in 64 bits: the scaled rectangle cannot overflow, and a
  // stretch never reads outside the DIB. The paint handling presents too, so the size is
  // the record's atomic one, set before the DC it goes with appears.
  const int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
  const int64_t right = std::min<int64_t>(int64_t(x) + width, FrameBuffer.Width.load());
  const int64_t bottom = std::min<int64_t>(int64_t(y) + height, FrameBuffer.Height.load());
  if (left >= right || top >= bottom) return;
  Show(memory, int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top));
}
