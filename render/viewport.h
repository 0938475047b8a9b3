// The current render target: one global Viewport record and the row table that every
// primitive addresses pixels through (pixel (x, y) of the viewport is RowTable[y] + x).
//
// Threads: everything here is written by start-up code before the window exists and
// afterwards only by the process thread. The main thread reads ScreenWidth and
// ScreenHeight (paint handling), which is why those two are atomics.
#pragma once
#include <atomic>
#include <cstdint>

#include "render/pixel.h"

inline constexpr int32_t FullScreenWidth = 7777777;  // SetScreenSize: take the desktop size
inline constexpr int32_t RowTableSize = 32768;       // most viewport rows a target may have

// The largest screen SetScreenSize takes: each side at most MaxScreenSide pixels (the width
// after its rounding up to a multiple of 8) and at most MaxScreenPixels in all, a gigabyte
// of 32-bit pixels. Rows beyond the row table could not be drawn, and a larger block is
// more than a 32-bit program can be sure to get.
inline constexpr int32_t MaxScreenSide = RowTableSize - 1;
inline constexpr int64_t MaxScreenPixels = int64_t(1) << 28;
inline bool ScreenSizeFits(int64_t width, int64_t height) {
  return width >= 1 && height >= 1 && width <= MaxScreenSide && height <= MaxScreenSide &&
         width * height <= MaxScreenPixels;
}

extern std::atomic<int32_t> ScreenWidth;   // 240 until configured; a multiple of 8
extern std::atomic<int32_t> ScreenHeight;  // 180 until configured
extern int32_t FullScreen;                 // 1 when the last SetScreenSize used 7777777
extern Pixel BackgroundColour;             // colour of both clears

// Field order matters: a surface slot saves and restores the record as a whole.
struct ViewportRecord {
  int32_t TargetWidth;   // row length of the target's pixel block (input)
  int32_t TargetHeight;  // rows of the target (input)
  int32_t MaxX;          // largest valid viewport column; negative when empty
  int32_t MaxY;          // largest valid viewport row; negative when empty
  int32_t ViewWidth;
  int32_t ViewHeight;
  int32_t HalfWidth;
  int32_t HalfHeight;
  int32_t PixelCount;
  int32_t Stride;  // bytes from viewport row y to row y + 1 (negative when bottom-up)
  int32_t FullWidth;
  int32_t FullHeight;
  int32_t IsScreen;
  Pixel* MemoryStart;                // lowest-addressed viewport pixel; null for an empty viewport
  Pixel* MemoryEnd;                  // highest-addressed viewport pixel; null for an empty viewport
  int32_t Left, Top, Right, Bottom;  // inclusive, target coordinates, row 0 at the top
  float Scale;
  float ScaleFactor;
  Pixel* PixelBase;  // first byte of the target's pixel block
};

extern ViewportRecord Viewport;
extern Pixel* RowTable[RowTableSize];
extern int32_t BottomUp;        // row order SetViewport last used; 1 = frame buffer order
extern int32_t ViewportNotify;  // while 1, SetViewport calls the ViewportChanged hook
extern int32_t FullRedraw;      // next Present copies the whole target

// The frame buffer's pixel block, recorded by the host when it creates the platform's
// bitmap (FrameBufferWidth x FrameBufferHeight pixels, bottom-up, the screen size of that
// moment); the bitmap itself is the host's. Render code needs the block for
// ClearFrameBuffer, to tell the frame buffer's block from a surface's own, and to give the
// frame buffer's target its size; the image saver writes it.
extern Pixel* FrameBufferPixels;
extern int32_t FrameBufferPixelCount;
extern int32_t FrameBufferWidth, FrameBufferHeight;  // the block's own size; 0 without one

// Optional application callbacks, null by default and tested before every call.
struct RenderHooksRecord {
  int32_t (*BeforeClear)();   // zero result skips the clear
  void (*CustomClear)();      // replaces the built-in viewport fill
  void (*FrameStart)();       // called by SetUpFrameBuffer instead of the first clear
  void (*ViewportChanged)();  // SetViewport changed the record
};
extern RenderHooksRecord RenderHooks;

// Desktop size for SetScreenSize(7777777); the host installs it (GetSystemMetrics).
// While it is null the full-screen request keeps the current screen size.
extern void (*DesktopSizeQuery)(int32_t* width, int32_t* height);

// Makes a new frame buffer of the current screen size in place of the old one; the host
// installs it. SetScreenSize calls it when the size changes while a frame buffer exists.
// It returns 0 when no new one could be had, and must then leave the old one, its window
// and the target as they were. While it is null the old block stays, and so does the
// target's size: a viewport is never larger than the block it points into.
extern int32_t (*FrameBufferRebuild)();

struct DirtyRectRecord {
  int32_t Left, Top, Right, Bottom;
};
extern DirtyRectRecord DirtyRect;

// The screen size. Before the frame buffer exists it is also the size of the target to
// come; afterwards a change re-creates the frame buffer at the new size (FrameBufferRebuild)
// and a surface that is the target keeps its own size. Returns 1 when the size was taken;
// 0 when it was refused, before anything changed: a side of zero or less, a size beyond
// ScreenSizeFits, or a frame buffer that could not be made at it. The old screen size,
// frame buffer and window then stay, and stay usable.
int32_t SetScreenSize(int32_t width, int32_t height);
// Makes the frame buffer's block the target with the block's own size, keeping the stored
// rectangle (clamped to it); the ViewportChanged hook is told unless notify is 0.
void TargetFrameBuffer(int32_t notify);
void SetViewport(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t alignTo8,
                 int32_t bottomUp);
void ClearFrameBuffer();
void ClearViewport();
void GrowDirtyRect(int32_t left, int32_t top, int32_t right, int32_t bottom);

// True when the viewport holds no pixel (a rectangle outside the target, alignTo8 that
// rounds it away, or no pixel block yet).
inline bool ViewportEmpty() {
  return Viewport.ViewWidth <= 0 || Viewport.ViewHeight <= 0 || Viewport.PixelBase == nullptr;
}
