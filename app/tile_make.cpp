/*
 * Turns a picture file into the encoded PNG of its mirrored tile. MakeTile reads the file and
 * hands its bytes to TileFromBytes, which decodes them, blends varying alpha in place and passes
 * the pixels to WriteTilePng. There MirrorTileRows only points at those pixels, so they must stay
 * alive and unchanged until WritePng returns. Read and decode failures get their status from
 * StatusOf; a failed encoding becomes NoMemory directly.
 */
#include "app/tile_make.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "base/picture_size.h"
#include "render/bytes.h"
#include "render/viewport.h"

bool TileFits(int64_t width, int64_t height) {
  // The 64-bit parameters keep the doubling from overflowing for any 32-bit picture size.
  return width >= 1 && height >= 1 && 2 * height <= RowTableSize &&
         PictureSizeAllowed(2 * width, 2 * height);
}

void BlendOverBlack(Pixel* pixels, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const Pixel p = pixels[i];
    const uint32_t a = AlphaOf(p);
    // Every pixel leaves the loop with alpha 0xFF, so a second pass over the same pixels changes
    // nothing.
    if (a == 0xFF) continue;
    // c * a / 255 rounded: with t = c * a + 128, (t + t / 256) / 256.
    const auto over = [a](uint32_t c) {
      // For c = 200 and a = 128, t is 25728 and the result (25728 + 100) >> 8 = 100; the exact
      // quotient is 100.39.
      const uint32_t t = c * a + 128;
      return (t + (t >> 8)) >> 8;
    };
    pixels[i] = PackPixel(0xFF, over(RedOf(p)), over(GreenOf(p)), over(BlueOf(p)));
  }
}

void MirrorTileRows::Row(int32_t y, uint32_t* out) const {
  // With h_ = 3, rows 0 to 5 read picture rows 0, 1, 2, 2, 1, 0: the row at the fold appears
  // twice.
  const int32_t row = y < h_ ? y : 2 * h_ - 1 - y;
  const Pixel* from = pixels_ + ptrdiff_t(row) * stride_;
  // out needs room for 2 * w_ pixels. Row changes no member, so rows can be asked for in any
  // order.
  std::memcpy(out, from, size_t(w_) * sizeof(Pixel));
  std::reverse_copy(from, from + w_, out + w_);
}

bool WriteTilePng(const Pixel* pixels, int32_t w, int32_t h, int32_t stride, int threads,
                  pngwrite::BlockFile* file, const PngCarriedChunks& chunks) {
  file->clear();
  if (!PictureSizeAllowed(2 * int64_t(w), 2 * int64_t(h))) return false;
  MirrorTileRows rows(pixels, w, h, stride);
  const pngwrite::RawChunks carried{chunks.bytes.data(), chunks.bytes.size()};
  if (pngwrite::WritePng(rows, pngwrite::Settings{}, threads, file, carried)) return true;
  // Blocks written before the failure are dropped, so false always comes with an empty file.
  file->clear();
  return false;
}

TileStatus StatusOf(const PictureFailure& failure) {
  using Kind = PictureFailure::Kind;
  switch (failure.kind) {
    case Kind::None: return TileStatus::Ok;
    case Kind::TooLarge: return TileStatus::TooLarge;
    case Kind::NoMemory: return TileStatus::NoMemory;
    case Kind::SystemError:
      return failure.code == ERROR_TOO_MANY_OPEN_FILES ? TileStatus::NoDescriptor
                                                       : TileStatus::SystemError;
    // Named one by one instead of under a default, so a compiler that checks enum switches can
    // point out a new kind.
    case Kind::NotAPicture:
    case Kind::NotARegularFile:
    case Kind::ReservedName:
    case Kind::FileTooLarge: break;
  }
  return TileStatus::NotAPicture;
}

TileResult TileFromBytes(std::vector<uint8_t>* file, PictureSizeRule rule, int threads) {
  TileResult result;
  DecodedPicture picture;
  if (!DecodePictureBytes(file, rule, &picture, &result.failure)) {
    result.status = StatusOf(result.failure);
    return result;
  }
  // Laid over black once, in place; the writer then asks for the tile's rows, which are
  // made from the picture's as it goes, so the tile is never held.
  if (picture.VaryingAlpha)
    for (int32_t y = 0; y < picture.Height; ++y)
      BlendOverBlack(picture.Pixels + ptrdiff_t(y) * picture.Stride, size_t(picture.Width));
  // A picture the size rule admits is always savable: an encoder that fails on it, like the
  // tile's block that cannot be had, lacked memory.
  result.status = WriteTilePng(picture.Pixels, picture.Width, picture.Height, picture.Stride,
                               threads, &result.bytes, picture.Chunks)
                      ? TileStatus::Ok
                      : TileStatus::NoMemory;
  result.droppedLargeChunk = result.status == TileStatus::Ok && picture.Chunks.droppedLarge;
  return result;
}

TileResult MakeTile(const std::wstring& path, PictureSizeRule rule, int threads) {
  TileResult result;
  std::vector<uint8_t> file;
  FileFailure unread;
  if (!ReadFileBytes(path.c_str(), &file, &unread)) {
    // Wrapped as a PictureFailure so that StatusOf sorts read errors by the same rules as decoding
    // errors.
    result.failure = PictureFailure::File(unread);
    result.status = StatusOf(result.failure);
    return result;
  }
  return TileFromBytes(&file, rule, threads);
}
