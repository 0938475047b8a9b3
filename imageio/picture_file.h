// Whole pictures in and out of memory, for any thread: nothing here touches the loader's
// one bitmap or its lock record, so several threads may read and encode pictures at once
// while a GDI+ session is held (the caller starts one before its threads use these and
// ends it after they are done).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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
    FileTooLarge,     // more bytes than any picture this program tiles
  };
  Kind kind = Kind::None;
  uint32_t code = 0;  // SystemError: the system's error code
  int64_t width = 0;  // TooLarge: the size refused
  int64_t height = 0;

  explicit operator bool() const { return kind != Kind::None; }  // a failure
  static PictureFailure System(uint32_t code) { return {Kind::SystemError, code, 0, 0}; }
  static PictureFailure Size(int64_t w, int64_t h) { return {Kind::TooLarge, 0, w, h}; }
};

// The failure in a sentence ("The picture is too large (101 x 2 pixels).", the system's own
// words for a system error).
std::wstring PictureFailureText(const PictureFailure& failure);

// The file's bytes, whole. False with the failure (the system's code for why the file could
// not be opened or read) when it cannot be. Only a disk file is read: a name Windows keeps
// for a device is refused there before anything is opened (see ReservedDeviceName), and
// on every system a handle that is not a disk file (a device, a pipe) is refused before
// anything is read, so no read ever waits on a device.
// beforeRead, when given, is called once the file is open, with its size, before anything
// is read (a caller reserves memory for it there); when it returns false nothing is read
// and the call returns false with no failure set.
bool ReadFileBytes(const wchar_t* path, std::vector<uint8_t>* bytes, PictureFailure* failure,
                   const std::function<bool(uint64_t size)>& beforeRead = {});

// The sentences for what is no disk file, the same on every system.
inline constexpr wchar_t NotARegularFileText[] = L"The file is not a regular file.";
inline constexpr wchar_t ReservedNameText[] = L"The file's name is reserved for a device.";

// True when the last component of path is a name Windows keeps for a device, whatever
// folder it is in: CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9 (also with the
// superscript digits 1, 2 and 3), in any case, alone or before an extension (or a colon),
// with the spaces and dots the system strips ("nul.png", "COM1 .tar.gz", "aux ", "Con.").
// Opening such a name opens the device, whatever file of that name the folder holds. The
// rule is the same on every system; only Windows builds apply it.
bool ReservedDeviceName(const std::wstring& path);

// Plain paths hold at most 259 characters, and a folder being created at most 247. A
// longer path is given to the system in its extended form, which has no such limit:
// "C:\..." becomes "\\?\C:\..." and "\\server\share\..." becomes
// "\\?\UNC\server\share\...". The extended form is taken as it stands (no "/", "."
// or ".." resolved, no empty component dropped), so only a full path in normal form is
// given it; any other path (relative, on the current drive, already extended, a device's)
// is returned as it is. For the system calls only: what the user sees keeps the plain path.
inline constexpr size_t PlainPathLimit = 259;
inline constexpr size_t PlainFolderLimit = 247;  // CreateDirectoryW's
std::wstring ExtendedPath(const std::wstring& path, size_t limit = PlainPathLimit);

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

// Decodes a file's bytes already in memory (consumed; ReadFileBytes reads them). The size
// rule is applied to the header before anything is decoded. Bytes that start with the PNG
// signature are read by the PNG reader (png_read.h), the same on every system; any other
// kind of picture goes through GDI+. False on failure: picture is empty and failure says
// why.
bool DecodePictureBytes(std::vector<uint8_t>* file, PictureSizeRule rule, DecodedPicture* picture,
                        PictureFailure* failure);

// Encodes width x height pixels (top row first, stride the signed bytes from one row to
// the next, format a platform pixel format) with the encoder of mimeType into bytes. False
// when the picture is not savable, no encoder is found or encoding fails.
bool EncodePicture(const void* pixels, int32_t width, int32_t height, int32_t stride,
                   int32_t format, const wchar_t* mimeType, std::vector<uint8_t>* bytes);

// What a failed load reports after its own text: the path as the system writes it, and the
// reason, on lines of their own.
std::wstring FailureDetail(const std::wstring& path, const std::wstring& reason);

// The system's text for an error code, on one line ("Access is denied."); a number when it
// has none.
std::wstring SystemErrorText(uint32_t code);

// A path as this system writes it: the framework joins folders with backslashes, which
// only Windows shows that way.
std::wstring ShownPath(const std::wstring& path);
