#include <windows.h>

#include <atomic>
#include <new>
#include <string>

#include "app/conversion.h"
#include "host/process.h"
#include "host/runtime_error.h"
#include "host/host.h"
#include "imageio/imageio.h"
#include "render/fill.h"
#include "render/surface.h"
#include "render/viewport.h"
#include "sprite/sprite.h"

namespace {

// The tile is written to a temporary file beside its final name and renamed over it, so
// the output name holds either the old file or a complete new one. PendingTile names the
// temporary file while it exists; the process thread sets it before the file is made and
// clears it after the rename, and the main thread reads it only once a close has stopped
// the process thread for good.
std::wstring PendingTilePath;
std::atomic<int32_t> PendingTile{0};

// A partly transparent picture is laid over black: each colour byte becomes s * a / 255,
// rounded to the nearest level, so opaque pixels keep their colour exactly and fully
// transparent ones turn black. (The raster core's Alpha rule scales by a / 256, which
// takes a level off opaque colours; the tile is drawn with Copy from these pixels.)
void BlendOverBlack(Pixel* pixels, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint32_t p = pixels[i];
    const uint32_t a = p >> 24;
    if (a == 0xFF) continue;
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
      const uint32_t t = ((p >> shift) & 0xFF) * a + 128;  // (t + t / 256) / 256 rounds x / 255
      out |= ((t + (t >> 8)) >> 8) << shift;
    }
    pixels[i] = out;
  }
}

bool WriteTile(const std::wstring& finalPath) {
  PendingTilePath = finalPath + L"." + std::to_wstring(GetCurrentProcessId()) + L".partial";
  PendingTile.store(1);
  // Whatever is at the temporary name (a file of an earlier run, a planted link) goes
  // first: it is removed itself, never written through.
  DeleteFileW(PendingTilePath.c_str());
  AcquireGdiplus();
  const int32_t saved = SaveImage(PendingTilePath.c_str(), RowTable[0], Viewport.ViewWidth,
                                  Viewport.ViewHeight, Viewport.Stride, ImageFormatRGB);
  ReleaseGdiplus();
  // The rename replaces a link at the final name instead of following it.
  const bool ok = saved == 1 &&
                  MoveFileExW(PendingTilePath.c_str(), finalPath.c_str(), MOVEFILE_REPLACE_EXISTING);
  if (!ok) DeleteFileW(PendingTilePath.c_str());
  PendingTile.store(0);
  return ok;
}

}  // namespace

bool TileFits(int64_t width, int64_t height) {
  return width >= 1 && height >= 1 && 2 * height <= RowTableSize &&
         PictureSavable(2 * width, 2 * height);
}

void RemovePendingTile() {
  if (PendingTile.load() != 0) DeleteFileW(PendingTilePath.c_str());
}

bool TileImage(const wchar_t* name) {
  const std::wstring inputPath = InputFolder + name;
  BaseSPR* sprite = new (std::nothrow) BaseSPR(inputPath.c_str(), nullptr, -1, -1);
  if (!sprite) {
    MessageBoxW(MainWindow, L"Unable load Image   \n\nProcess Break...", L" Error:", MB_SETFOREGROUND);
    RequestClose();
    return false;
  }
  const int32_t w = sprite->Width;
  const int32_t h = sprite->Height;
  if (!sprite->Pixels || !TileFits(w, h)) {
    // Read but too large to tile: refused before the tile is allocated, the way a picture
    // that cannot be read is.
    if (sprite->Pixels) ReportRuntimeError(L"BaseSPR : Load : JPG, GIF, PNG or BMP Resource Not Found");
    delete sprite;
    return false;
  }
  if (!CreateSurface(1, 2 * w, 2 * h, -1)) {
    delete sprite;
    return false;
  }
  // Every pixel of the tile is then written by a Copy of the four quadrants.
  if (sprite->VaryingAlpha) {
    BlendOverBlack(sprite->Pixels, size_t(w) * size_t(h));
    sprite->VaryingAlpha = 0;
  }
  sprite->SetPosition(0, 0, 1);
  sprite->Draw(-1);
  sprite->MirrorOrFlip(0);
  sprite->SetPosition(w, 0, 1);
  sprite->Draw(-1);
  sprite->MirrorOrFlip(1);
  sprite->SetPosition(w, h, 1);
  sprite->Draw(-1);
  sprite->MirrorOrFlip(0);
  sprite->SetPosition(0, h, 1);
  sprite->Draw(-1);

  if (!WriteTile(OutputFolder + name)) ++FailedWrites;
  SelectSurface(0);
  FreeSurface(1);
  sprite->FreePixels();
  delete sprite;
  return true;
}
