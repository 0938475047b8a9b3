// Whole pictures from memory, for any thread: nothing here touches the loader's one bitmap
// or its lock record, so several threads may decode pictures at once while a GDI+ session
// is held (the caller starts one before its threads use these and ends it after they are
// done).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/read_file.h"
#include "imageio/png_read.h"  // PictureSizeRule, the PNG reader's rows
#include "render/pixel.h"

// Why a picture could not be had: a kind, with what its sentence needs. Callers tell
// failures apart by their kind; the sentence is made only where it is shown
// (PictureFailureText).
struct PictureFailure {
  enum class Kind : uint8_t {
    None,             // no failure
    NotAPicture,      // no picture the codecs decode, or a damaged one
    TooLarge,         // refused by the size rule: width x height
    NoMemory,         // memory ran out while reading or decoding
    SystemError,      // the system refused to open or read the file: code
    NotARegularFile,  // a device, a pipe, a folder's stand-in
    ReservedName,     // a name Windows keeps for a device
    FileTooLarge,     // more bytes than a file is read for (MaxFileBytes)
  };
  Kind kind = Kind::None;
  uint32_t code = 0;  // SystemError: the system's error code
  int64_t width = 0;  // TooLarge: the size refused
  int64_t height = 0;

  explicit operator bool() const { return kind != Kind::None; }  // a failure
  static PictureFailure System(uint32_t code) { return {Kind::SystemError, code, 0, 0}; }
  static PictureFailure Size(int64_t w, int64_t h) { return {Kind::TooLarge, 0, w, h}; }
  // Why the file's bytes could not be read (ReadFileBytes, files/read_file.h).
  static PictureFailure File(const FileFailure& failure);
};

// The failure in a sentence ("The picture is too large (101 x 2 pixels).", the system's own
// words for a system error).
std::wstring PictureFailureText(const PictureFailure& failure);

namespace Gdiplus {
class GpBitmap;
}

// A decoded picture: top-down rows of 0xAARRGGBB, not premultiplied, Stride pixels from
// one row to the next. The rows are the decoder's own, so the source is held once: the PNG
// reader's block (png_read.h), or the rows of a GDI+ bitmap locked for reading and writing
// for as long as the picture lives, never a second copy beside the bitmap it was decoded
// into. Move-only; for any thread.
class DecodedPicture {
 public:
  DecodedPicture() = default;
  ~DecodedPicture();
  DecodedPicture(DecodedPicture&& other) noexcept;
  DecodedPicture& operator=(DecodedPicture&& other) noexcept;
  DecodedPicture(const DecodedPicture&) = delete;
  DecodedPicture& operator=(const DecodedPicture&) = delete;

  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Stride = 0;         // in pixels
  Pixel* Pixels = nullptr;    // null while empty
  bool VaryingAlpha = false;  // the alpha bytes are not all equal
  // The chunks of a PNG file its tile keeps (PngCarriedChunks, png_read.h); none for the
  // other kinds of picture, which GDI+ decodes.
  PngCarriedChunks Chunks;

  // Takes over bitmap (disposed with the picture) and locks its rows; false (and the
  // picture empty) when they cannot be locked.
  bool Adopt(Gdiplus::GpBitmap* bitmap);
  // Takes over the PNG reader's rows (freed with the picture); false (and the picture empty)
  // when there are none.
  bool Adopt(PngPixels pixels);
  void Clear();

 private:
  struct Lock;
  Lock* lock_ = nullptr;
  Pixel* block_ = nullptr;  // the PNG reader's rows, when they are the picture's
};

// The picture in path as a new GDI+ bitmap (the caller disposes it), its size checked by
// the rule from the header before it is decoded and again after. Null on failure, with
// the failure set.
Gdiplus::GpBitmap* OpenPictureBitmap(const wchar_t* path, PictureSizeRule rule,
                                     PictureFailure* failure);

// The same from a file's bytes already in memory; the bytes are consumed (left empty).
Gdiplus::GpBitmap* BitmapFromFileBytes(std::vector<uint8_t>* file, PictureSizeRule rule,
                                       PictureFailure* failure);

// Decodes a file's bytes already in memory (consumed; ReadFileBytes, files/read_file.h,
// reads them). The size rule is applied to the header before anything is decoded. Bytes
// that start with the PNG signature are read by the PNG reader (png_read.h), the same on
// every system; any other kind of picture goes through GDI+. False on failure: picture is
// empty and failure says why.
bool DecodePictureBytes(std::vector<uint8_t>* file, PictureSizeRule rule, DecodedPicture* picture,
                        PictureFailure* failure);

// What a failed load reports after its own text: the path as the system writes it, and the
// reason, on lines of their own.
std::wstring FailureDetail(const std::wstring& path, const std::wstring& reason);
