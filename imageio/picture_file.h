// Whole pictures in and out of memory, for any thread: nothing here touches the loader's
// one bitmap or its lock record, so several threads may read and encode pictures at once
// while a GDI+ session is held (the caller starts one before its threads use these and
// ends it after they are done).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "render/pixel.h"

// A rule a picture's size must pass, checked as soon as the file's header is read and
// again on the decoded picture. Null: every size the codecs accept.
using PictureSizeRule = bool (*)(int64_t width, int64_t height);

// The file's bytes, whole. False with a reason (the system's words for why the file could
// not be opened or read) when it cannot be.
bool ReadFileBytes(const wchar_t* path, std::vector<uint8_t>* bytes, std::wstring* reason);

// A decoded picture: top-down rows of 0xAARRGGBB without padding, not premultiplied.
struct DecodedPicture {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<Pixel> Pixels;
  bool VaryingAlpha = false;  // the alpha bytes are not all equal
};

enum class PictureStatus {
  Ok,
  Unreadable,  // not opened, not read, not a picture the codecs decode, out of memory
  TooLarge,    // refused by the size rule
};

namespace Gdiplus {
class GpBitmap;
}

// The picture in path as a new GDI+ bitmap (the caller disposes it), its size checked by
// the rule from the header before it is decoded and again after. Null on failure, with
// status and reason set.
Gdiplus::GpBitmap* OpenPictureBitmap(const wchar_t* path, PictureSizeRule rule,
                                     PictureStatus* status, std::wstring* reason);

// The same from a file's bytes already in memory; the bytes are consumed (left empty).
Gdiplus::GpBitmap* BitmapFromFileBytes(std::vector<uint8_t>* file, PictureSizeRule rule,
                                       PictureStatus* status, std::wstring* reason);

// Reads and decodes the picture in path. The size rule is applied to the header before
// anything is decoded. On failure picture is empty and reason says why, in a sentence.
PictureStatus ReadPictureFile(const wchar_t* path, PictureSizeRule rule, DecodedPicture* picture,
                              std::wstring* reason);

// Decodes a file's bytes already in memory (consumed), as ReadPictureFile does.
PictureStatus DecodePictureBytes(std::vector<uint8_t>* file, PictureSizeRule rule,
                                 DecodedPicture* picture, std::wstring* reason);

// Encodes width x height pixels (top row first, stride the signed bytes from one row to
// the next, format a platform pixel format) with the encoder of mimeType into bytes. False
// when the picture is not savable, no encoder is found or encoding fails.
bool EncodePicture(const void* pixels, int32_t width, int32_t height, int32_t stride,
                   int32_t format, const wchar_t* mimeType, std::vector<uint8_t>* bytes);

// Why a picture was refused for its size, in a sentence.
std::wstring TooLargeText(int64_t width, int64_t height);

// What a failed load reports after its own text: the path as the system writes it, and the
// reason, on lines of their own.
std::wstring FailureDetail(const std::wstring& path, const std::wstring& reason);

// The system's text for an error code, on one line ("Access is denied."); a number when it
// has none.
std::wstring SystemErrorText(uint32_t code);

// A path as this system writes it: the framework joins folders with backslashes, which
// only Windows shows that way.
std::wstring ShownPath(const std::wstring& path);
