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

// The largest tile a surface can hold: rows within the row table, bytes within 32 bits.
bool TileFits(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0 || height > RowTableSize / 2) return false;
  return uint64_t(width) * 2u * uint64_t(height) * 2u * 4u <= UINT32_MAX;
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
  // A source whose alpha varies is blended over the surface: over transparent black, so
  // the result does not depend on what the new block happened to hold.
  if (sprite->VaryingAlpha) FillRect(0, 0, 2 * w - 1, 2 * h - 1, 0x00000000u, Mode::Copy);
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
