#include <windows.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "app/conversion.h"
#include "app/pipeline.h"
#include "app/tile_file.h"
#include "app/tile_rows.h"
#include "host/close_request.h"
#include "host/process.h"
#include "base/runtime_error.h"
#include "base/picture_size.h"
#include "host/host.h"
#include "imageio/imageio.h"
#include "imageio/picture_file.h"
#include "render/bytes.h"
#include "render/fill.h"
#include "render/surface.h"
#include "render/viewport.h"
#include "sprite/sprite.h"

bool TileFits(int64_t width, int64_t height) {
  return width >= 1 && height >= 1 && 2 * height <= RowTableSize &&
         PictureSizeAllowed(2 * width, 2 * height);
}

void ReportUnreadable(const std::wstring& path, const std::wstring& reason) {
  const std::wstring text =
      L"BaseSPR : Load : JPG, GIF, PNG or BMP Resource Not Found\n\n" + FailureDetail(path, reason);
  ReportRuntimeError(text.c_str());
}

bool NameStaysInFolder(const wchar_t* name) {
  const std::wstring n = name;
  if (n.empty() || n == L"." || n == L"..") return false;
  return n.find_first_of(L"\\/") == std::wstring::npos;
}

void BlendOverBlack(Pixel* pixels, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const Pixel p = pixels[i];
    const uint32_t a = AlphaOf(p);
    if (a == 0xFF) continue;
    // c * a / 255 rounded: with t = c * a + 128, (t + t / 256) / 256.
    const auto over = [a](uint32_t c) {
      const uint32_t t = c * a + 128;
      return (t + (t >> 8)) >> 8;
    };
    pixels[i] = PackPixel(0xFF, over(RedOf(p)), over(GreenOf(p)), over(BlueOf(p)));
  }
}

void MirrorTileRows::Row(int32_t y, uint32_t* out) const {
  const int32_t row = y < h_ ? y : 2 * h_ - 1 - y;
  const Pixel* from = pixels_ + ptrdiff_t(row) * stride_;
  std::memcpy(out, from, size_t(w_) * sizeof(Pixel));
  std::reverse_copy(from, from + w_, out + w_);
}

bool WriteTilePng(const Pixel* pixels, int32_t w, int32_t h, int32_t stride, int threads,
                  pngwrite::BlockFile* file) {
  file->clear();
  if (!PictureSizeAllowed(2 * int64_t(w), 2 * int64_t(h))) return false;
  MirrorTileRows rows(pixels, w, h, stride);
  if (pngwrite::WritePng(rows, pngwrite::Settings{}, threads, file)) return true;
  file->clear();
  return false;
}

bool TileImage(const wchar_t* name) {
  // A name is one entry of the input folder; one that would reach another folder is never
  // opened, whatever the listing gave.
  if (!NameStaysInFolder(name)) {
    ++FailedWrites;
    return true;
  }
  const std::wstring inputPath = InputFolder + name;
  BaseSPR* sprite = new (std::nothrow) BaseSPR(inputPath.c_str(), nullptr, -1, -1);
  if (!sprite) {
    ProcessMessageBox(L"Unable load Image   \n\nProcess Break...", L" Error:", MB_SETFOREGROUND);
    RequestClose();
    return false;
  }
  const int32_t w = sprite->Width;
  const int32_t h = sprite->Height;
  if (!sprite->Pixels || !TileFits(w, h)) {
    // A file's load has already applied the rule; a resource of that name has not.
    if (sprite->Pixels) ReportUnreadable(inputPath, TooLargeText(w, h));
    delete sprite;
    return false;
  }
  // The tile's rows are made from the sprite's pixels as the writer asks for them, on
  // every core: no surface holds the tile.
  if (sprite->VaryingAlpha) {
    BlendOverBlack(sprite->Pixels, size_t(w) * size_t(h));
    sprite->VaryingAlpha = 0;
  }
  pngwrite::BlockFile bytes;
  const bool encoded = WriteTilePng(sprite->Pixels, w, h, w, ConverterThreads(), &bytes);
  sprite->FreePixels();
  delete sprite;
  if (!encoded) {
    ReportNoMemory(inputPath);  // the picture fits, so only memory was missing
    return false;
  }
  if (!PutTileInPlace(OutputFolder, name, bytes)) ++FailedWrites;
  return true;
}
