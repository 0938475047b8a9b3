// Writing pixel blocks to picture files through the platform's encoders.
#include <windows.h>
#include <gdiplus.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "imageio/imageio.h"
#include "render/viewport.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

int32_t SaveType = 4;

int32_t FindEncoder(const wchar_t* mimeType, void* identifier) {
  UINT count = 0, bytes = 0;
  if (GdipGetImageEncodersSize(&count, &bytes) != Ok || bytes == 0) return -1;
  ImageCodecInfo* list = static_cast<ImageCodecInfo*>(std::malloc(bytes));
  if (!list) return -1;
  int32_t found = -1;
  if (GdipGetImageEncoders(count, bytes, list) == Ok) {
    for (UINT i = 0; i < count; ++i) {
      if (list[i].MimeType && std::wcscmp(list[i].MimeType, mimeType) == 0) {
        std::memcpy(identifier, &list[i].Clsid, sizeof(CLSID));
        found = int32_t(i);
        break;
      }
    }
  }
  std::free(list);
  return found;
}

int32_t EncoderForSaveType(void* identifier) {
  const wchar_t* mime;
  switch (SaveType) {
    case 1: mime = L"image/jpeg"; break;
    case 2: mime = L"image/gif"; break;
    case 3: mime = L"image/tiff"; break;
    case 4: mime = L"image/png"; break;
    default: mime = L"image/bmp"; break;
  }
  return FindEncoder(mime, identifier);
}

namespace {
int32_t SaveStarted(const wchar_t* path, const void* pixels, int32_t width, int32_t height,
                    int32_t stride, int32_t format) {
  if (!pixels) {
    // The frame buffer's block is bottom-up: its top row is the last one in memory. Its
    // fourth bytes are not colour, so the picture is saved without them.
    if (!FrameBufferPixels) return 0;
    width = FrameBufferWidth;
    height = FrameBufferHeight;
    pixels = FrameBufferPixels + intptr_t(height - 1) * width;
    stride = -width * 4;
    format = ImageFormatRGB;
  }
  if (!PictureSizeAllowed(width, height)) return 0;
  CLSID encoder;
  if (EncoderForSaveType(&encoder) < 0) return 0;
  if (stride == -1) stride = width * 4;
  // The bitmap reads the caller's rows in place; nothing is copied.
  GpBitmap* bitmap = nullptr;
  Status status = GdipCreateBitmapFromScan0(width, height, stride, PixelFormat(format),
                                            static_cast<BYTE*>(const_cast<void*>(pixels)), &bitmap);
  if (status != Ok || !bitmap) return 0;
  // A file that could not be written (no such folder, no permission, disk full) is a
  // failed save: the result says so instead of claiming success.
  status = GdipSaveImageToFile(bitmap, path, &encoder, nullptr);
  GdipDisposeImage(bitmap);
  return status == Ok ? 1 : 0;
}
}  // namespace

// The image library runs for the save, as it does for a load: a program need not start it,
// and one that holds a session of its own keeps it.
int32_t SaveImage(const wchar_t* path, const void* pixels, int32_t width, int32_t height,
                  int32_t stride, int32_t format) {
  AcquireGdiplus();
  const int32_t saved = SaveStarted(path, pixels, width, height, stride, format);
  ReleaseGdiplus();
  return saved;
}
