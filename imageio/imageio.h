// The image codec bridge: pictures from the executable's resources or from files into
// 32-bit pixels, scaled on load, and pixel blocks written to picture files, all through
// the platform's GDI+ flat API.
//
// Threads: the loader, the scaler, SaveImage and the session are the process thread's, and
// none of them is re-entrant; a load while pixels are locked disposes the locked bitmap.
// Nothing here is guarded. Two are for any thread: PictureSizeAllowed (base/picture_size.h),
// a rule on two numbers that the whole-picture decode of imageio/picture_file.h applies,
// and FindEncoder, which copies the platform's encoder list into a block of its own (while
// a session is held).
//
// This header is portable: it names the GDI+ bitmap type without the platform headers.
#pragma once
#include <cstdint>
#include <string>

#include "base/picture_size.h"
#include "render/pixel.h"

namespace Gdiplus {
class GpBitmap;
}
using GdiplusBitmap = Gdiplus::GpBitmap;

// Pixel format numbers of the lock and the save (the platform's values).
inline constexpr int32_t ImageFormatARGB = 0x26200A;  // 32 bits, alpha, not premultiplied
inline constexpr int32_t ImageFormatRGB = 0x22009;    // 32 bits, fourth byte unused

// ---- Loading and pixel access -------------------------------------------------------

// GDI+ runs while SessionCount > 0: the first AcquireGdiplus starts it, the last matching
// ReleaseGdiplus shuts it down; a release without an acquire does nothing.
extern int32_t SessionCount;
extern uintptr_t SessionToken;
void AcquireGdiplus();
void ReleaseGdiplus();

// The one bitmap the loader holds; whoever replaces or clears it disposes the old one.
extern GdiplusBitmap* CurrentBitmap;
// The executable's module handle, fetched on the first resource load (null until then,
// which resource searches also take as the executable).
extern void* ModuleHandle;

// Values published by the last successful LockBitmapPixels. Scan0 is the top row's first
// byte while the lock is held and null after UnlockBitmapPixels; the sizes stay readable.
struct PixelLockRecord {
  int32_t Width;
  int32_t Height;
  int32_t Stride;
  int32_t ByteCount;
  uint8_t* Scan0;
};
extern PixelLockRecord PixelLock;

// source -1: a resource of type RT_BITMAP with this name, else one of type "BINARYDATA",
// else the file at this path; 1: resources only; anything else: the file only. Disposes
// the previous CurrentBitmap first, even when this load fails. Returns 1 when
// CurrentBitmap was set; 0 for a missing name and for a file or resource no codec can
// decode (damaged, truncated, not a picture, too large to hold).
int32_t LoadCurrentBitmap(const wchar_t* name, int32_t source);
GdiplusBitmap* LoadFromResource(const wchar_t* name);
int32_t LoadFromFile(const wchar_t* path);
// Pictures loaded from files must pass this size rule, checked from the file's header
// before anything is decoded; null: every size the codecs accept.
extern bool (*LoadSizeRule)(int64_t width, int64_t height);
// Why the last LoadCurrentBitmap from a file failed: the path as the system writes it and
// the reason, on two lines. Empty after a load that succeeded or did not reach a file.
extern std::wstring LoadFailure;
// Locks the whole bitmap for reading in format (ImageFormatARGB: one Pixel each, rows
// from the top) and publishes PixelLock. 0 without a bitmap or when the lock is refused;
// PixelLock is then left as it was.
int32_t LockBitmapPixels(GdiplusBitmap* bitmap, int32_t format);
void UnlockBitmapPixels();
void ReleaseCurrentBitmap();

// ---- Saving ---------------------------------------------------------------------------

// The largest picture the savers write is the framework's one size rule,
// PictureSizeAllowed (base/picture_size.h): SaveImage refuses a larger picture before it
// encodes anything; whoever makes a picture to save checks the rule first.

// Picks the encoder: 1 JPEG, 2 GIF, 3 TIFF, 4 PNG (default), anything else BMP.
extern int32_t SaveType;
// SaveImage with null pixels saves the frame buffer's pixel block (FrameBufferPixels,
// render/viewport.h) as 32-bit RGB, its bottom row last.

// Writes width x height pixels from pixels (the top row; stride the signed bytes from one
// row to the next, -1 for width * 4; format a platform pixel format) to path with the
// encoder of SaveType. With null pixels the frame buffer is saved. Holds a session of the
// image library for the save (AcquireGdiplus/ReleaseGdiplus), so the caller need not start
// it. Returns 1 when the file was written, 0 when the picture is not savable (above), no
// encoder was found, the bitmap could not be made or the file could not be written.
int32_t SaveImage(const wchar_t* path, const void* pixels, int32_t width, int32_t height,
                  int32_t stride, int32_t format);
// Index of the encoder in the platform's list (its 16-byte class identifier copied to
// identifier), or -1. MIME types match exactly, letter case included.
int32_t EncoderForSaveType(void* identifier);
int32_t FindEncoder(const wchar_t* mimeType, void* identifier);

// ---- Scaling on load --------------------------------------------------------------------

// One-shot factors: NextScaleX is in use above 1e-5; NextScaleY then applies to the
// height when it is above 1e-5 too, else NextScaleX does. Reset by every scaling that
// makes a new bitmap.
extern float NextScaleX;
extern float NextScaleY;
// 0 stretch; 1 the whole picture, with bands; 2 fill the target, cropping; others draw
// nothing. Reset to 0 by a scaling whose target has the picture's aspect.
extern int32_t FitMode;
extern int32_t ClearBeforeScale;  // non-zero: the new bitmap starts as BackgroundColour

// Results of the last scaling, for the application.
extern float ScaleRatioX;
extern float ScaleRatioY;
extern float SourceAspect;
extern float AspectRatio;
extern int32_t AspectClass;  // 0 same aspect, 1 picture wider than the target, 2 taller

// Replaces CurrentBitmap with a copy of width x height (height -1 keeps the aspect),
// resampled with high-quality bicubic filtering. 0 when there is no CurrentBitmap, or when
// the new one could not be made (CurrentBitmap is then null).
int32_t ScaleCurrentBitmap(int32_t width, int32_t height);
GdiplusBitmap* ResizeBitmap(GdiplusBitmap* source, int32_t width, int32_t height);
