// Loading a picture into the one CurrentBitmap and locking its pixels.
#include <windows.h>
#include <shlwapi.h>
#include <gdiplus.h>

#include <cstdlib>

#include "base/runtime_error.h"
#include "imageio/imageio.h"
#include "imageio/memory_decode.h"
#include "imageio/picture_file.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

int32_t SessionCount = 0;
uintptr_t SessionToken = 0;
GdiplusBitmap* CurrentBitmap = nullptr;
void* ModuleHandle = nullptr;
PixelLockRecord PixelLock = {};
PictureSizeRule LoadSizeRule = nullptr;
std::wstring LoadFailure;

namespace {
// The platform's record of the lock in progress; null while no lock is held.
BitmapData* LockRecord = nullptr;
GdiplusBitmap* LockedBitmap = nullptr;
bool ModuleHandleFetched = false;

const wchar_t* const BinaryDataType = L"BINARYDATA";

HMODULE Module() { return static_cast<HMODULE>(ModuleHandle); }
}  // namespace

void AcquireGdiplus() {
  if (SessionCount == 0) {
    GdiplusStartupInput input;  // version 1, no debug callback, nothing suppressed
    ULONG_PTR token = 0;
    Status status = GdiplusStartup(&token, &input, nullptr);
    SessionToken = uintptr_t(token);
    if (status != Ok) ReportRuntimeError(L"GDI+ (WindowsXP or later) support not present");
  }
  SessionCount += 1;
}

void ReleaseGdiplus() {
  if (SessionCount == 0) return;
  SessionCount -= 1;
  if (SessionCount == 0) GdiplusShutdown(ULONG_PTR(SessionToken));
}

// Forgets a lock whose bitmap goes away, so Scan0 never points into a disposed bitmap.
static void DropLock() {
  std::free(LockRecord);
  LockRecord = nullptr;
  LockedBitmap = nullptr;
  PixelLock.Scan0 = nullptr;
}

void ReleaseCurrentBitmap() {
  if (CurrentBitmap) {
    if (LockedBitmap == CurrentBitmap) DropLock();
    GdipDisposeImage(CurrentBitmap);
    CurrentBitmap = nullptr;
  }
}

GdiplusBitmap* LoadFromResource(const wchar_t* name) {
  if (!ModuleHandleFetched) {
    ModuleHandle = GetModuleHandleW(nullptr);
    ModuleHandleFetched = true;
  }
  GpBitmap* bitmap = nullptr;
  if (FindResourceW(Module(), name, MAKEINTRESOURCEW(2))) {
    // GDI+ reads BITMAP resources itself. A resource it cannot decode gives no bitmap.
    if (GdipCreateBitmapFromResource(reinterpret_cast<HINSTANCE>(Module()), name, &bitmap) != Ok)
      return nullptr;
    return bitmap;
  }
  HRSRC found = FindResourceW(Module(), name, BinaryDataType);
  if (!found) return nullptr;
  DWORD size = SizeofResource(Module(), found);
  const void* bytes = LockResource(LoadResource(Module(), found));
  if (!bytes) return nullptr;
  return BitmapFromMemory(bytes, size, &bitmap) == Ok ? bitmap : nullptr;
}

int32_t LoadFromFile(const wchar_t* path) {
  // A file that exists but holds no picture we can decode is a failed load, not an empty
  // bitmap: the caller reports it as a missing picture, with the reason kept here.
  PictureFailure failure;
  GpBitmap* bitmap = OpenPictureBitmap(path, LoadSizeRule, &failure);
  if (!bitmap) {
    LoadFailure = FailureDetail(path, PictureFailureText(failure));
    return 0;
  }
  CurrentBitmap = bitmap;
  return 1;
}

int32_t LoadCurrentBitmap(const wchar_t* name, int32_t source) {
  ReleaseCurrentBitmap();
  LoadFailure.clear();
  if (source == -1) {
    if (FindResourceW(Module(), name, MAKEINTRESOURCEW(2)) ||
        FindResourceW(Module(), name, BinaryDataType)) {
      CurrentBitmap = LoadFromResource(name);
    } else {
      return LoadFromFile(name);
    }
  } else if (source == 1) {
    CurrentBitmap = LoadFromResource(name);
  } else {
    return LoadFromFile(name);
  }
  return CurrentBitmap ? 1 : 0;
}

int32_t LockBitmapPixels(GdiplusBitmap* bitmap, int32_t format) {
  if (!bitmap) return 0;
  if (LockRecord) {  // one lock at a time
    GdipBitmapUnlockBits(LockedBitmap, LockRecord);
    DropLock();
  }
  BitmapData* record = static_cast<BitmapData*>(std::calloc(1, sizeof(BitmapData)));
  if (!record) return 0;
  UINT width = 0, height = 0;
  GdipGetImageWidth(bitmap, &width);
  GdipGetImageHeight(bitmap, &height);
  Rect area(0, 0, INT(width), INT(height));
  // A refused lock publishes nothing: the old values must not pass for this bitmap's.
  if (GdipBitmapLockBits(bitmap, &area, ImageLockModeRead, format, record) != Ok) {
    std::free(record);
    return 0;
  }
  LockRecord = record;
  LockedBitmap = bitmap;
  PixelLock.Width = int32_t(record->Width);
  PixelLock.Height = int32_t(record->Height);
  PixelLock.Stride = record->Stride;
  PixelLock.ByteCount = int32_t(record->Height) * record->Stride;
  PixelLock.Scan0 = static_cast<uint8_t*>(record->Scan0);
  return 1;
}

void UnlockBitmapPixels() {
  if (!LockRecord || !CurrentBitmap) return;
  GdipBitmapUnlockBits(LockedBitmap, LockRecord);
  DropLock();
}
