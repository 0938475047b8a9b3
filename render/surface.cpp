#include "render/surface.h"

#include "base/memory.h"

Surface SurfaceTable[SurfaceSlotCount];

namespace {
bool ValidSlot(SurfaceSlot slot) { return slot >= 0 && slot < SurfaceSlotCount; }

bool Occupied(SurfaceSlot slot) { return SurfaceTable[slot].TargetWidth != 0; }

bool SharedWithAnotherSlot(SurfaceSlot slot) {
  for (SurfaceSlot j = 0; j < SurfaceSlotCount; ++j)
    if (j != slot && Occupied(j) && SurfaceTable[j].PixelBase == SurfaceTable[slot].PixelBase)
      return true;
  return false;
}

// Empties a slot. Its block is released unless it is the frame buffer's (that belongs to
// the platform's bitmap) or another slot still records it. When the released block is
// the one the current target draws into, the target becomes empty, so later drawing finds
// nothing to write instead of released memory; keepCurrent instead keeps such a block,
// for a slot that is about to record the current target again.
void ReleaseSlot(SurfaceSlot slot, bool keepCurrent) {
  Surface& s = SurfaceTable[slot];
  if (s.TargetWidth == 0) return;
  const bool current = s.PixelBase == Viewport.PixelBase;
  if (s.PixelBase != FrameBufferPixels && !SharedWithAnotherSlot(slot) &&
      !(current && keepCurrent)) {
    FreeAligned(s.PixelBase);
    if (current) {
      Viewport.PixelBase = nullptr;
      SetViewport(Viewport.Left, Viewport.Top, Viewport.Right, Viewport.Bottom, 0, BottomUp);
    }
  }
  s.TargetWidth = 0;
}

bool SurfaceSizeFits(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0 || height > RowTableSize) return false;
  return uint64_t(width) * uint64_t(height) * 4u <= UINT32_MAX;
}
}  // namespace

Pixel* SaveSurface(SurfaceSlot slot) {
  if (!ValidSlot(slot)) return nullptr;
  ReleaseSlot(slot, true);
  SurfaceTable[slot] = Viewport;
  return Viewport.PixelBase;
}

Pixel* CreateSurface(SurfaceSlot slot, int32_t width, int32_t height, SurfaceSlot saveSlot) {
  // Refused sizes and slots change nothing at all.
  if (!ValidSlot(slot) || (saveSlot != -1 && !ValidSlot(saveSlot))) return nullptr;
  if (!SurfaceSizeFits(width, height)) return nullptr;
  if (saveSlot != -1) SaveSurface(saveSlot);
  ReleaseSlot(slot, false);
  Pixel* block = static_cast<Pixel*>(
      AllocAligned16(uint32_t(width) * uint32_t(height) * 4u, BlockFill::Undefined));
  if (!block) return nullptr;
  Viewport.TargetWidth = width;
  Viewport.TargetHeight = height;
  Viewport.PixelBase = block;
  SetViewport(-1, 0, 0, 0, 0, BottomUp);
  return SaveSurface(slot);
}

int32_t SelectSurface(SurfaceSlot slot) {
  if (!ValidSlot(slot) || !Occupied(slot)) return 0;
  Viewport = SurfaceTable[slot];
  SetViewport(Viewport.Left, Viewport.Top, Viewport.Right, Viewport.Bottom, 0, BottomUp);
  return 1;
}

int32_t FreeSurface(SurfaceSlot slot) {
  if (!ValidSlot(slot) || !Occupied(slot)) return 0;
  ReleaseSlot(slot, false);
  return 1;
}

void ForgetFrameBufferBlock() {
  Pixel* block = FrameBufferPixels;
  if (block != nullptr) {
    for (Surface& s : SurfaceTable)
      if (s.TargetWidth != 0 && s.PixelBase == block) s.TargetWidth = 0;
    if (Viewport.PixelBase == block) {
      Viewport.PixelBase = nullptr;
      ViewportNotify = 0;
      SetViewport(Viewport.Left, Viewport.Top, Viewport.Right, Viewport.Bottom, 0, BottomUp);
    }
  }
  FrameBufferPixels = nullptr;
  FrameBufferPixelCount = 0;
  FrameBufferWidth = 0;
  FrameBufferHeight = 0;
}
