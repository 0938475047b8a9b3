#include "sprite/sprite.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "base/memory.h"
#include "render/blit.h"
#include "render/dotmatrix.h"
#include "render/misuse.h"
#include "render/viewport.h"

Pixel LoadTint = NoTint;
int32_t ReportLoadFailure = 1;
int32_t NextDotScale = 0;
int32_t NextDotGap = 1;
// 1 until the start-up load of GlobalSprite consumes it, so every later sprite sees 0.
int32_t NextDotSlant = 1;
BlendMode SpriteModeOverride = 0;

namespace {
// Rows up to this width flip through a buffer on the stack; wider rows get a block.
constexpr int32_t FlipRowBufferPixels = 3200;
}  // namespace

// Every halving is a signed division truncating toward zero, so centred blocks of odd
// size sit one pixel left of / above the exact middle. The arithmetic is 64-bit: no
// position, size or dot setting can overflow it (a dot pitch beyond 2^31 pixels, which no
// target could show, counts as 2^31).
void PlaceRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t flags, SpriteRect* rect,
               int32_t dotScale, int32_t dotGap) {
  int64_t w = width, h = height;
  if (dotScale != 0) {
    constexpr int64_t PitchLimit = int64_t(1) << 31;
    const int64_t pitch = std::clamp<int64_t>(int64_t(dotScale) + dotGap, -PitchLimit, PitchLimit);
    w = pitch * width - dotGap;
    h = pitch * height - dotGap;
  }
  const int64_t viewWidth = Viewport.ViewWidth, viewHeight = Viewport.ViewHeight;
  int64_t left, top;
  switch (flags & 0x30) {
    case Place::FromRight: left = viewWidth - x - w; break;
    case Place::CentreX: left = viewWidth / 2 - w / 2 + x; break;
    default: left = x; break;
  }
  switch (flags & 0xC0) {
    case Place::FromBottom: top = viewHeight - y - h; break;
    case Place::CentreY: top = viewHeight / 2 - h / 2 + y; break;
    default: top = y; break;
  }
  rect->Left = ClampToInt32(left);
  rect->Top = ClampToInt32(top);
  rect->Right = ClampToInt32(left + w - 1);
  rect->Bottom = ClampToInt32(top + h - 1);
}

BaseSPR::~BaseSPR() { FreePixels(); }

void BaseSPR::FreePixels() {
  FreeAligned(Pixels);
  Pixels = nullptr;
}

// A picture whose alpha varies cannot be copied over its background: Copy becomes Alpha.
// Other modes are taken as asked.
BlendMode BaseSPR::PromotedMode(int32_t mode) const {
  const BlendMode m = mode & Place::ModeMask;
  return (m == ::Mode::Copy && VaryingAlpha == 1) ? ::Mode::Alpha : m;
}

void BaseSPR::SetPosition(int32_t x, int32_t y, int32_t flags) {
  if (Pixels == nullptr) return;
  Mode = PromotedMode(flags);
  PlaceRect(x, y, Width, Height, flags, &Rect, DotScale, DotGap);
}

void BaseSPR::MirrorOrFlip(int32_t flip) {
  if (Pixels == nullptr || Width <= 0 || Height <= 0) return;
  if (flip == 0) {
    // Swap pixel words in place; the middle pixel of an odd row stays.
    for (int32_t y = 0; y < Height; ++y) {
      Pixel* row = Pixels + static_cast<size_t>(y) * Width;
      std::reverse(row, row + Width);
    }
    return;
  }
  const size_t rowBytes = static_cast<size_t>(Width) * sizeof(Pixel);
  Pixel stackRow[FlipRowBufferPixels];
  Pixel* buffer = stackRow;
  if (Width > FlipRowBufferPixels) {
    buffer =
        static_cast<Pixel*>(AllocAligned16(static_cast<uint32_t>(rowBytes), BlockFill::Undefined));
    if (buffer == nullptr) return;  // already reported as out of memory
  }
  for (int32_t i = 0, j = Height - 1; i < j; ++i, --j) {
    Pixel* upper = Pixels + static_cast<size_t>(i) * Width;
    Pixel* lower = Pixels + static_cast<size_t>(j) * Width;
    std::memcpy(buffer, upper, rowBytes);
    std::memcpy(upper, lower, rowBytes);
    std::memcpy(lower, buffer, rowBytes);
  }
  if (buffer != stackRow) FreeAligned(buffer);
}

void BaseSPR::Draw(int32_t mode) {
  PLENWICK_CHECK_DRAWING("BaseSPR::Draw");
  if (Pixels == nullptr) return;
  if (mode != -1) Mode = PromotedMode(mode);
  GrowDirtyRect(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom);
  const BlendMode used = SpriteModeOverride != 0 ? SpriteModeOverride : Mode;
  // A dot-scaled sprite is drawn as a grid of discs, one per pixel.
  if (DotScale != 0) {
    DrawDotMatrix(Rect.Left, Rect.Top, used, Width, Height, Pixels, DotScale, DotGap, DotSlant);
    return;
  }
  // The rectangle is normally exactly the picture's size. One that is larger (a Load of a
  // smaller picture with no SetPosition after it) is cut to the picture, so the blit never
  // reads past the pixel block.
  const int32_t right = ClampToInt32(std::min<int64_t>(Rect.Right, int64_t(Rect.Left) + Width - 1));
  const int32_t bottom =
      ClampToInt32(std::min<int64_t>(Rect.Bottom, int64_t(Rect.Top) + Height - 1));
  BlitPixels(Rect.Left, Rect.Top, right, bottom, Pixels, used, Width);
}
