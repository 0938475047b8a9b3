// Drawing not built yet: it refuses, so callers see a clean failure.
#include "compat/gdiplus/picture.h"

using namespace Gdiplus;

extern "C" {
// Each call here returns NotImplemented and has no effect on the objects passed in. The two that
// would hand out an object first set the caller's pointer to null, if there is one, so a caller
// that tests the pointer instead of the status also sees the failure.
GpStatus WINGDIPAPI Gdiplus::DllExports::GdipCreateImageAttributes(GpImageAttributes** a) {
  if (a) *a = nullptr;
  return NotImplemented;
}
GpStatus WINGDIPAPI Gdiplus::DllExports::GdipDisposeImageAttributes(GpImageAttributes*) { return NotImplemented; }
GpStatus WINGDIPAPI Gdiplus::DllExports::GdipSetImageAttributesWrapMode(GpImageAttributes*, WrapMode, ARGB, BOOL) { return NotImplemented; }
GpStatus WINGDIPAPI Gdiplus::DllExports::GdipGetImageGraphicsContext(GpImage*, GpGraphics** g) {
  if (g) *g = nullptr;
  return NotImplemented;
}
// GdipGetImageGraphicsContext above hands out no graphics object, so there is nothing to release.
GpStatus WINGDIPAPI Gdiplus::DllExports::GdipDeleteGraphics(GpGraphics*) { return NotImplemented; }
GpStatus WINGDIPAPI Gdiplus::DllExports::GdipSetInterpolationMode(GpGraphics*, InterpolationMode) { return NotImplemented; }
GpStatus WINGDIPAPI Gdiplus::DllExports::GdipSetPixelOffsetMode(GpGraphics*, PixelOffsetMode) { return NotImplemented; }
GpStatus WINGDIPAPI Gdiplus::DllExports::GdipSetSmoothingMode(GpGraphics*, SmoothingMode) { return NotImplemented; }
GpStatus WINGDIPAPI Gdiplus::DllExports::GdipGraphicsClear(GpGraphics*, ARGB) { return NotImplemented; }
// The abort callback is never called, and the target keeps its pixels.
GpStatus WINGDIPAPI Gdiplus::DllExports::GdipDrawImageRectRectI(GpGraphics*, GpImage*, INT, INT, INT, INT, INT, INT, INT, INT, GpUnit, const GpImageAttributes*, DrawImageAbort, VOID*) { return NotImplemented; }
}
