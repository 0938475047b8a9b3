// BaseSPR: a picture read once from a resource or a file, with a blend mode and a placed
// rectangle, mirrored or flipped in place and drawn into the current viewport.
//
// Threads: sprites, the per-load options and SpriteModeOverride belong to the process
// thread (start-up code sets them before that thread exists). They are plain globals on
// purpose: a load on any other thread would consume another caller's options.
#pragma once
#include <cstdint>

#include "render/pixel.h"

// Inclusive rectangle, viewport-relative, row 0 at the top.
struct SpriteRect {
  int32_t Left, Top, Right, Bottom;
};

// PlacementFlags: bits 0-3 blend mode, bits 4-5 horizontal anchor, bits 6-7 vertical
// anchor, bits 8-9 the font's line alignment (ignored by sprites).
namespace Place {
inline constexpr int32_t ModeMask = 0x0F;
inline constexpr int32_t FromRight = 0x10;
inline constexpr int32_t CentreX = 0x20;
inline constexpr int32_t FromBottom = 0x40;
inline constexpr int32_t CentreY = 0x80;
inline constexpr int32_t AlignCentre = 0x100;
inline constexpr int32_t AlignRight = 0x200;
inline constexpr int32_t AlignMask = 0x300;
}  // namespace Place

// LoadTint value that leaves the loaded colours alone (any low 24 bits all 1 does).
inline constexpr Pixel NoTint = 0xFFFFFFFF;

// Per-load options: the caller sets them just before a load; the next load of any sprite
// reads and resets them (only a silent failure leaves them for the load after).
// ReportLoadFailure belongs to the next load that reads a name: a load without names, which
// cannot fail, leaves it. With it at 1 (the default) a failed load is reported through
// ReportRuntimeError, whose box ends the run on the process thread.
extern Pixel LoadTint;             // multiplied into the colour bytes; default NoTint
extern int32_t ReportLoadFailure;  // 0: the next failing load returns 0 without a report
extern int32_t NextDotScale;       // becomes DotScale, made odd
extern int32_t NextDotGap;         // becomes DotGap
extern int32_t NextDotSlant;       // becomes DotSlant
// The text of the last failed load, reported or quiet (what the box says or would have
// said: the message, the full path looked for and the reason); empty when the last load
// that read a name succeeded. Valid until the next load.
const wchar_t* LastLoadFailure();

// When non-zero, every sprite draws in this mode instead of its own.
extern BlendMode SpriteModeOverride;

// The 32-bit value nearest v. Placement works in 64 bits and hands on edges that never wrap:
// an edge beyond the 32-bit range lies beyond every target, at the range's nearest end.
inline int32_t ClampToInt32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

// Turns a position, a size and PlacementFlags into a rectangle anchored to the left, right
// or centre of the current viewport horizontally and to its top, bottom or centre
// vertically. With a dot scale the size is that of the dot grid. Each edge is the exact one
// when it fits 32 bits, else the nearest end of the range.
void PlaceRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t flags, SpriteRect* rect,
               int32_t dotScale, int32_t dotGap);

class BaseSPR {
 public:
  // Loads the pictures as Load does; with no names the sprite starts empty.
  explicit BaseSPR(const wchar_t* colourName = nullptr, const wchar_t* maskName = nullptr,
                   int32_t requestedWidth = -1, int32_t requestedHeight = -1);
  ~BaseSPR();
  BaseSPR(const BaseSPR&) = delete;  // the pixel block has one owner
  BaseSPR& operator=(const BaseSPR&) = delete;

  // Reads the colour picture and/or the mask picture (a resource name or a file path
  // each; either may be null). requestedWidth -1 keeps the picture's size. Returns 1 when
  // the sprite has pixels afterwards.
  int32_t Load(const wchar_t* colourName, const wchar_t* maskName, int32_t requestedWidth,
               int32_t requestedHeight);
  void FreePixels();
  void SetPosition(int32_t x, int32_t y, int32_t flags);
  // flip 0 mirrors left-right, anything else flips top-bottom; in place.
  void MirrorOrFlip(int32_t flip);
  // mode -1 keeps Mode.
  void Draw(int32_t mode);

  int32_t Width = 0;
  int32_t Height = 0;
  BlendMode Mode = ::Mode::Copy;
  int32_t VaryingAlpha = 0;  // alpha bytes not all equal, or a mask was applied
  int32_t DotScale = 0;      // 0: blit one for one; otherwise an odd dot size
  int32_t DotGap = 1;
  int32_t DotSlant = 0;
  SpriteRect Rect{0, 0, 0, 0};
  Pixel* Pixels = nullptr;        // AlignedBlock, Width * Height, top row first, unpadded
  const wchar_t* Name = nullptr;  // the caller's text, referenced

 private:
  BlendMode PromotedMode(int32_t mode) const;
};

// The framework's own sprite, loaded with no names by start-up code.
extern BaseSPR GlobalSprite;
