// The frame buffer: a DIB section of the screen size in a memory DC, and its presentation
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
};
extern FrameBufferRecord FrameBuffer;

int32_t CreateFrameBuffer();   // 1, or 0 when no memory DC or no DIB was obtained
void ReleaseFrameBuffer();
int32_t SetUpFrameBuffer();    // the result of CreateFrameBuffer
void Present();                // the viewport to the same place in the window
void PresentRect(int32_t x, int32_t y, int32_t width, int32_t height);
