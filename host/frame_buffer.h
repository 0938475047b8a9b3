// The frame buffer: a DIB section of the screen size (FrameBufferWidth x FrameBufferHeight,
// render/viewport.h) in a memory DC, and its presentation
// to the window with BitBlt. Threads: see the block in host/process.h.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "render/pixel.h"

struct FrameBufferRecord {
  std::atomic<HDC> MemoryDC;  // null when no frame buffer exists
  HBITMAP Bitmap;             // the DIB section
  HGDIOBJ PreviousBitmap;     // what the DIB replaced in MemoryDC; restored before deletion
  Pixel* Pixels;              // the DIB's bits, bottom-up; null when none exists
  // The DIB's size, for presents on any thread: set before MemoryDC shows the DIB.
  std::atomic<int32_t> Width, Height;
};
extern FrameBufferRecord FrameBuffer;

int32_t CreateFrameBuffer();  // 1, or 0 when no memory DC or no DIB was obtained
void ReleaseFrameBuffer();
int32_t SetUpFrameBuffer();  // the result of CreateFrameBuffer
// SetScreenSize's FrameBufferRebuild: a new frame buffer at the new screen size (the window
// follows it in Normal and Screensaver mode). Slots that recorded the old one are emptied;
// the new one is cleared and, when the old one was the target, becomes it. 0 when no new
// one could be made or the window could not take its size: then the old frame buffer, the
// window and the target stay as they were.
int32_t RebuildFrameBuffer();
// The viewport to the same place in the window, each pixel AppliedWindowScale times over.
void Present();
// Frame buffer pixels x to x + width - 1, y to y + height - 1 (clipped to the frame buffer)
// to the window, scaled as Present scales.
void PresentRect(int32_t x, int32_t y, int32_t width, int32_t height);

// The scale the window shows the frame buffer at: WindowScale (host/host.h) as it was
// applied when the window was made or last resized, 1 outside Normal mode. Written by the
// main thread as it sizes the window; read by the window procedure (mouse positions, the
// largest window size) and by every present.
extern std::atomic<int32_t> AppliedWindowScale;
// WindowScale as it can be applied to a frame buffer of width x height: at least 1, and no
// larger than keeps the window within ScreenSizeFits (render/viewport.h).
int32_t WindowScaleFor(int32_t width, int32_t height);
// Where the window for a frame buffer of width x height goes, in screen pixels.
struct WindowPlacement {
  int32_t scale, x, y, width, height;
};
// scaled: Normal mode, where WindowScaleFor's scale is lowered further until the window fits
// area (never below 1: a frame buffer larger than the area stays larger); otherwise scale
// 1. Either way the window is centred on area. An empty area lowers nothing.
WindowPlacement PlaceWindowIn(int32_t width, int32_t height, bool scaled, const RECT& area);
// The window's own rectangle for a client area at place: grown by the frame and caption
// that WindowStyle gives it (AdjustWindowRectEx), which CreateWindowExW and SetWindowPos
// count in a window's size. A popup has none, so its rectangle is place itself.
RECT WindowRectFor(const WindowPlacement& place);
// What the screen holds for windows: its work area (less the task bar and the like), or the
// whole screen where the system gives none. Main thread.
RECT ScreenWorkArea();
// The whole screen, where a screensaver's window goes.
RECT WholeScreen();
// True on the thread that runs the window and its hooks (once the window exists).
bool CallerIsWindowThread();
// A pointer position in window pixels (signed, as a mouse message's words carry it) into the
// input state, in frame buffer pixels: divided by AppliedWindowScale, rounding down, so
// window pixels N x to N x + N - 1 read as frame buffer pixel x. Main thread.
void MouseAtWindowPixel(int32_t x, int32_t y);
