// The GDI+ flat API subset the image codec bridge calls, declared from what that code
// needs. As with the platform's own header in C++, types live in namespace Gdiplus and
// the flat calls in Gdiplus::DllExports, so the same source builds against either.
#pragma once
#include "windows.h"

#ifndef PLENWICK_HPALETTE_DEFINED
#define PLENWICK_HPALETTE_DEFINED
// The guard macro lets another header that tests the same name declare HPALETTE too; whichever is
// included first declares it and the other skips it.
PLENWICK_DECLARE_HANDLE(HPALETTE);
#endif

#define WINGDIPAPI
#define GDIPCONST const

// Pixel format numbers: bits 0-7 the format's index, 8-15 bits per pixel, then flags.
#define PixelFormatIndexed 0x00010000
#define PixelFormatGDI 0x00020000
#define PixelFormatAlpha 0x00040000
#define PixelFormatPAlpha 0x00080000
#define PixelFormatExtended 0x00100000
#define PixelFormatCanonical 0x00200000
#define PixelFormatUndefined 0
// Has the same value as PixelFormatUndefined, so code that receives 0 cannot tell the two apart.
#define PixelFormatDontCare 0
// Works out to 0x00030803: index 3, 8 bits per pixel in bits 8-15, then the indexed and GDI flags.
// Shifting right by 8 and masking with 0xFF gives the depth back.
#define PixelFormat8bppIndexed (3 | (8 << 8) | PixelFormatIndexed | PixelFormatGDI)
#define PixelFormat24bppRGB (8 | (24 << 8) | PixelFormatGDI)
// Same depth as the two ARGB formats but without the alpha flag, so test the flag, not the depth,
// to learn whether a format carries alpha.
#define PixelFormat32bppRGB (9 | (32 << 8) | PixelFormatGDI)
#define PixelFormat32bppARGB \
  (10 | (32 << 8) | PixelFormatAlpha | PixelFormatGDI | PixelFormatCanonical)
// 0x000E200B. The PAlpha flag marks colours already multiplied by alpha; it is set along with the
// plain alpha flag, so a test for PixelFormatAlpha alone matches both this and 32bppARGB.
#define PixelFormat32bppPARGB \
  (11 | (32 << 8) | PixelFormatAlpha | PixelFormatPAlpha | PixelFormatGDI)

namespace Gdiplus {

typedef float REAL;
typedef DWORD ARGB;
typedef INT PixelFormat;

// The numbers are part of the binary interface with the platform's library, so values must not be
// reordered or renumbered. Ok is zero, so a status used as a condition is true on failure.
enum Status {
  Ok = 0,
  GenericError = 1,
  InvalidParameter = 2,
  OutOfMemory = 3,
  ObjectBusy = 4,
  InsufficientBuffer = 5,
  NotImplemented = 6,
  Win32Error = 7,
  WrongState = 8,
  Aborted = 9,
  FileNotFound = 10,
  ValueOverflow = 11,
  AccessDenied = 12,
  UnknownImageFormat = 13,
  FontFamilyNotFound = 14,
  FontStyleNotFound = 15,
  NotTrueTypeFont = 16,
  UnsupportedGdiplusVersion = 17,
  GdiplusNotInitialized = 18,
  PropertyNotFound = 19,
  PropertyNotSupported = 20
};
typedef Status GpStatus;

enum Unit { UnitWorld = 0, UnitDisplay = 1, UnitPixel = 2, UnitPoint = 3, UnitInch = 4 };
typedef Unit GpUnit;

// The next three mode enums borrow these values for their first four entries, so a change here
// moves them as well.
enum QualityMode {
  QualityModeInvalid = -1,
  QualityModeDefault = 0,
  QualityModeLow = 1,
  QualityModeHigh = 2
};

enum InterpolationMode {
  InterpolationModeInvalid = QualityModeInvalid,
  InterpolationModeDefault = QualityModeDefault,
  InterpolationModeLowQuality = QualityModeLow,
  InterpolationModeHighQuality = QualityModeHigh,
  InterpolationModeBilinear = 3,
  InterpolationModeBicubic = 4,
  InterpolationModeNearestNeighbor = 5,
  InterpolationModeHighQualityBilinear = 6,
  InterpolationModeHighQualityBicubic = 7
};

// From 3 upwards the mode enums diverge: 3 is None here but Bilinear in InterpolationMode, so a
// number from one must not be passed as another.
enum PixelOffsetMode {
  PixelOffsetModeInvalid = QualityModeInvalid,
  PixelOffsetModeDefault = QualityModeDefault,
  PixelOffsetModeHighSpeed = QualityModeLow,
  PixelOffsetModeHighQuality = QualityModeHigh,
  PixelOffsetModeNone = 3,
  PixelOffsetModeHalf = 4
};

enum SmoothingMode {
  SmoothingModeInvalid = QualityModeInvalid,
  SmoothingModeDefault = QualityModeDefault,
  SmoothingModeHighSpeed = QualityModeLow,
  SmoothingModeHighQuality = QualityModeHigh,
  SmoothingModeNone = 3,
  SmoothingModeAntiAlias = 4
};

enum WrapMode {
  WrapModeTile = 0,
  WrapModeTileFlipX = 1,
  WrapModeTileFlipY = 2,
  WrapModeTileFlipXY = 3,
  WrapModeClamp = 4
};

// These are bits to be combined: read and write together is 0x0003. GdipBitmapLockBits takes them
// as a plain UINT because a combination is not itself an enumerator.
enum ImageLockMode {
  ImageLockModeRead = 0x0001,
  ImageLockModeWrite = 0x0002,
  ImageLockModeUserInputBuf = 0x0004
};

enum DebugEventLevel { DebugEventLevelFatal, DebugEventLevelWarning };
typedef VOID(WINAPI* DebugEventProc)(DebugEventLevel level, CHAR* message);
typedef Status(WINAPI* NotificationHookProc)(ULONG_PTR* token);
typedef VOID(WINAPI* NotificationUnhookProc)(ULONG_PTR token);
typedef BOOL(CALLBACK* DrawImageAbort)(VOID* callbackData);

struct GdiplusStartupInput {
  UINT GdiplusVersion;
  DebugEventProc DebugEventCallback;
  BOOL SuppressBackgroundThread;
  BOOL SuppressExternalCodecs;

  // Every argument has a default, so a plain declaration gives a ready-to-use request for version
  // 1 with no callback and nothing suppressed.
  GdiplusStartupInput(DebugEventProc debugEventCallback = nullptr,
                      BOOL suppressBackgroundThread = FALSE, BOOL suppressExternalCodecs = FALSE)
      : GdiplusVersion(1),
        DebugEventCallback(debugEventCallback),
        SuppressBackgroundThread(suppressBackgroundThread),
        SuppressExternalCodecs(suppressExternalCodecs) {}
};

struct GdiplusStartupOutput {
  NotificationHookProc NotificationHook;
  NotificationUnhookProc NotificationUnhook;
};

class Rect {
 public:
  Rect() : X(0), Y(0), Width(0), Height(0) {}
  Rect(INT x, INT y, INT width, INT height) : X(x), Y(y), Width(width), Height(height) {}
  INT X;
  INT Y;
  INT Width;
  INT Height;
};
typedef Rect GpRect;

// Has no constructor, so a plain local variable starts with indeterminate fields.
class BitmapData {
 public:
  UINT Width;
  UINT Height;
  // Signed, since rows may run bottom-up in memory: row y starts at Scan0 + y * Stride. Step by
  // this, not by Width times the pixel size, as rows can be padded; a 24-bit row of 5 pixels holds
  // 15 bytes but takes 16 when aligned to four.
  INT Stride;
  // The type is qualified because the member has the same name, which would otherwise change the
  // meaning of PixelFormat inside the class.
  Gdiplus::PixelFormat PixelFormat;
  VOID* Scan0;
  UINT_PTR Reserved;
};

class ImageCodecInfo {
 public:
  CLSID Clsid;
  GUID FormatID;
  const WCHAR* CodecName;
  const WCHAR* DllName;
  const WCHAR* FormatDescription;
  const WCHAR* FilenameExtension;
  const WCHAR* MimeType;
  DWORD Flags;
  DWORD Version;
  DWORD SigCount;
  DWORD SigSize;
  const BYTE* SigPattern;
  const BYTE* SigMask;
};

enum ImageCodecFlags {
  ImageCodecFlagsEncoder = 0x00000001,
  ImageCodecFlagsDecoder = 0x00000002,
  ImageCodecFlagsSupportBitmap = 0x00000004,
  ImageCodecFlagsSupportVector = 0x00000008,
  ImageCodecFlagsSeekableEncode = 0x00000010,
  ImageCodecFlagsBlockingDecode = 0x00000020,
  ImageCodecFlagsBuiltin = 0x00010000,
  ImageCodecFlagsSystem = 0x00020000,
  ImageCodecFlagsUser = 0x00040000
};

// Value is untyped; Type tells what it points to and NumberOfValues how many of those there are,
// so all three must agree.
class EncoderParameter {
 public:
  GUID Guid;
  ULONG NumberOfValues;
  ULONG Type;
  VOID* Value;
};

// Parameter is the start of a variable-length array. For Count of 3, allocate
// sizeof(EncoderParameters) plus two more EncoderParameter; a plain variable has room for just
// one.
class EncoderParameters {
 public:
  UINT Count;
  EncoderParameter Parameter[1];
};

// Opaque objects: callers only pass their addresses around.
class GpImage {};
// Deriving from GpImage lets a bitmap go to the calls that take a GpImage*, such as
// GdipDisposeImage, without a cast.
class GpBitmap : public GpImage {};
class GpGraphics {};
class GpImageAttributes {};

extern "C" {
// Startup and shutdown sit in Gdiplus itself, outside DllExports. The token written here is what
// GdiplusShutdown takes, so keep it until then.
Status WINAPI GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input,
                             GdiplusStartupOutput* output);
VOID WINAPI GdiplusShutdown(ULONG_PTR token);
}

namespace DllExports {
extern "C" {
GpStatus WINGDIPAPI GdipCreateBitmapFromFile(GDIPCONST WCHAR* filename, GpBitmap** bitmap);
GpStatus WINGDIPAPI GdipCreateBitmapFromStream(IStream* stream, GpBitmap** bitmap);
GpStatus WINGDIPAPI GdipCreateBitmapFromResource(HINSTANCE instance, GDIPCONST WCHAR* name,
                                                 GpBitmap** bitmap);
GpStatus WINGDIPAPI GdipCreateBitmapFromScan0(INT width, INT height, INT stride, PixelFormat format,
                                              BYTE* scan0, GpBitmap** bitmap);
GpStatus WINGDIPAPI GdipDisposeImage(GpImage* image);

GpStatus WINGDIPAPI GdipGetImageWidth(GpImage* image, UINT* width);
GpStatus WINGDIPAPI GdipGetImageHeight(GpImage* image, UINT* height);
GpStatus WINGDIPAPI GdipGetImagePixelFormat(GpImage* image, PixelFormat* format);

// Pair each successful lock with GdipBitmapUnlockBits, passing the same BitmapData.
GpStatus WINGDIPAPI GdipBitmapLockBits(GpBitmap* bitmap, GDIPCONST GpRect* rect, UINT flags,
                                       PixelFormat format, BitmapData* lockedData);
GpStatus WINGDIPAPI GdipBitmapUnlockBits(GpBitmap* bitmap, BitmapData* lockedData);

// Call this first: size is in bytes and also covers the strings the entries point to, so it can
// exceed numEncoders * sizeof(ImageCodecInfo). Allocate that many bytes, then pass both numbers to
// GdipGetImageEncoders.
GpStatus WINGDIPAPI GdipGetImageEncodersSize(UINT* numEncoders, UINT* size);
GpStatus WINGDIPAPI GdipGetImageEncoders(UINT numEncoders, UINT size, ImageCodecInfo* encoders);
GpStatus WINGDIPAPI GdipSaveImageToFile(GpImage* image, GDIPCONST WCHAR* filename,
                                        GDIPCONST CLSID* encoder,
                                        GDIPCONST EncoderParameters* params);
GpStatus WINGDIPAPI GdipSaveImageToStream(GpImage* image, IStream* stream, GDIPCONST CLSID* encoder,
                                          GDIPCONST EncoderParameters* params);

GpStatus WINGDIPAPI GdipCreateImageAttributes(GpImageAttributes** attributes);
GpStatus WINGDIPAPI GdipDisposeImageAttributes(GpImageAttributes* attributes);
GpStatus WINGDIPAPI GdipSetImageAttributesWrapMode(GpImageAttributes* attributes, WrapMode wrap,
                                                   ARGB colour, BOOL clamp);

GpStatus WINGDIPAPI GdipGetImageGraphicsContext(GpImage* image, GpGraphics** graphics);
GpStatus WINGDIPAPI GdipDeleteGraphics(GpGraphics* graphics);
GpStatus WINGDIPAPI GdipSetInterpolationMode(GpGraphics* graphics, InterpolationMode mode);
GpStatus WINGDIPAPI GdipSetPixelOffsetMode(GpGraphics* graphics, PixelOffsetMode mode);
GpStatus WINGDIPAPI GdipSetSmoothingMode(GpGraphics* graphics, SmoothingMode mode);
GpStatus WINGDIPAPI GdipGraphicsClear(GpGraphics* graphics, ARGB colour);
// Both rectangles are given as corner, width and height, not as two corners. Their ratio sets the
// scale: a srcwidth of 200 drawn into a dstwidth of 100 halves the picture.
GpStatus WINGDIPAPI GdipDrawImageRectRectI(GpGraphics* graphics, GpImage* image, INT dstx, INT dsty,
                                           INT dstwidth, INT dstheight, INT srcx, INT srcy,
                                           INT srcwidth, INT srcheight, GpUnit srcUnit,
                                           GDIPCONST GpImageAttributes* attributes,
                                           DrawImageAbort callback, VOID* callbackData);
}
}  // namespace DllExports

}  // namespace Gdiplus
