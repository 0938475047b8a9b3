// Off-screen render targets. A slot holds a saved Viewport record; switching targets
// saves the current record into a slot and loads another slot's record back.
#pragma once
#include <cstdint>

#include "render/viewport.h"

using Surface = ViewportRecord;
using SurfaceSlot = int32_t;
inline constexpr int32_t SurfaceSlotCount = 16;

// Slot i is occupied while SurfaceTable[i].TargetWidth is non-zero. An occupied slot owns
// its block (an AlignedBlock) unless the block is the frame buffer's.
extern Surface SurfaceTable[SurfaceSlotCount];

// Returns the new block, or null (nothing changed) when the size is not positive, has more
// rows than the row table, or its byte size does not fit 32 bits, or memory ran out.
// A slot number outside 0 to SurfaceSlotCount - 1 (or a saveSlot other than -1 outside it)
// is refused: null or 0, and nothing changes.
Pixel* CreateSurface(SurfaceSlot slot, int32_t width, int32_t height, SurfaceSlot saveSlot);
Pixel* SaveSurface(SurfaceSlot slot);
int32_t SelectSurface(SurfaceSlot slot);
int32_t FreeSurface(SurfaceSlot slot);

// The frame buffer's block is about to be released (the host calls this first): every slot
// that records it becomes empty, a viewport drawing into it is left without a block, and
// FrameBufferPixels and its size are cleared.
void ForgetFrameBufferBlock();
