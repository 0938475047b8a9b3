// The codec table: which decoder a file's first bytes call for, the encoder list the flat
// API hands out, and saving a bitmap through one of them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "base/io_pieces.h"
#include "base/picture_header.h"
#include "compat/gdiplus/picture.h"
#include "compat/win32/paths.h"

using namespace Gdiplus;

namespace gdip {

namespace {

struct Codec {
  CLSID clsid;
  GUID format;
  const wchar_t* name;
  const wchar_t* description;
  const wchar_t* extensions;
  const wchar_t* mime;
  EncodeFunction encode;
};

// Identifiers as the platform registers its built-in codecs, in its order.
const Codec Encoders[] = {
    {{0x557CF400, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}},
     {0xB96B3CAB, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}},
     L"Built-in BMP Codec",
     L"BMP",
     L"*.BMP;*.DIB;*.RLE",
     L"image/bmp",
     EncodeBmp},
    {{0x557CF401, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}},
     {0xB96B3CAE, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}},
     L"Built-in JPEG Codec",
     L"JPEG",
     L"*.JPG;*.JPEG;*.JPE;*.JFIF",
     L"image/jpeg",
     EncodeJpeg},
    {{0x557CF402, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}},
     {0xB96B3CB0, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}},
     L"Built-in GIF Codec",
     L"GIF",
     L"*.GIF",
     L"image/gif",
     EncodeGif},
    {{0x557CF405, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}},
     {0xB96B3CB1, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}},
     L"Built-in TIFF Codec",
     L"TIFF",
     L"*.TIF;*.TIFF",
     L"image/tiff",
     EncodeTiff},
    {{0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}},
     {0xB96B3CAF, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}},
     L"Built-in PNG Codec",
     L"PNG",
     L"*.PNG",
     L"image/png",
     EncodePng},
};
constexpr UINT EncoderCount = sizeof(Encoders) / sizeof(Encoders[0]);

size_t WideBytes(const wchar_t* text) { return (std::wcslen(text) + 1) * sizeof(wchar_t); }

UINT EncoderListBytes() {
  size_t bytes = sizeof(ImageCodecInfo) * EncoderCount;
  for (const Codec& c : Encoders)
    bytes +=
        WideBytes(c.name) + WideBytes(c.description) + WideBytes(c.extensions) + WideBytes(c.mime);
  return UINT(bytes);
}

bool WriteWholeFile(const wchar_t* path, const ByteBuffer& bytes) {
  compat::AtPath at;
  if (!at.Resolve(path)) return false;
  // Never waits for a FIFO's reader, nor writes into anything but a regular file.
  int fd = ::openat(at.at(), at.name(),
                    O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return at.Fail(errno);
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    SetLastError(ERROR_BAD_FILE_TYPE);
    return false;
  }
  int error = 0;
  compat::WriteWhole(fd, bytes.data, bytes.size, &error);
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0) return true;
  // A partial file is worse than none: it would pass for a picture by its name.
  ::unlinkat(at.at(), at.name(), 0);
  return compat::FailWithErrno(error);
}

Status Encode(GpImage* image, const CLSID* clsid, ByteBuffer* out) {
  if (!image || !clsid) return InvalidParameter;
  EncodeFunction encode = EncoderFor(*clsid);
  if (!encode) return FileNotFound;
  const Bitmap* bitmap = AsBitmap(image);
  PixelSource source = bitmap->Source();
  // A bitmap of a format without alpha keeps its alpha bytes out of the file, whatever they
  // hold; the storage of owned rows is always plain ARGB.
  if (!FormatHasAlpha(bitmap->format) && source.format == PixelFormat32bppARGB)
    source.format = PixelFormat32bppRGB;
  if (!encode(source, out)) return out->failed ? OutOfMemory : GenericError;
  return Ok;
}

}  // namespace

DecodeFunction DecoderFor(const uint8_t* data, size_t size) {
  switch (PictureFormatOf(data, size)) {
    case PictureFormat::Png: return DecodePng;
    case PictureFormat::Jpeg: return DecodeJpeg;
    case PictureFormat::Gif: return DecodeGif;
    case PictureFormat::Tiff: return DecodeTiff;
    case PictureFormat::Bmp: return DecodeBmp;
    case PictureFormat::BigTiff:  // goes to no decoder
    case PictureFormat::None: return nullptr;
  }
  return nullptr;
}

EncodeFunction EncoderFor(const CLSID& clsid) {
  for (const Codec& c : Encoders)
    if (IsEqualGUID(c.clsid, clsid)) return c.encode;
  return nullptr;
}

// Leaves the last error saying why a file could not be read: missing, denied, no regular
// file, too large, no memory for it.
bool ReadWholeFile(const wchar_t* path, ByteBuffer* out) {
  compat::AtPath at;
  if (!at.Resolve(path)) return false;
  // Non-blocking, so a FIFO or device at the name is refused (below) instead of waited for.
  int fd = ::openat(at.at(), at.name(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return at.Fail(errno);
  struct stat info;
  DWORD error = ERROR_SUCCESS;
  if (::fstat(fd, &info) != 0)
    error = compat::ErrorFromErrno(errno);
  else if (S_ISDIR(info.st_mode))
    error = ERROR_ACCESS_DENIED;
  else if (!S_ISREG(info.st_mode))
    error = ERROR_BAD_FILE_TYPE;
  else if (info.st_size < 0 || uint64_t(info.st_size) >= (uint64_t(1) << 32))
    error = ERROR_FILE_TOO_LARGE;
  else if (!out->Reserve(size_t(info.st_size) + 1))
    error = ERROR_NOT_ENOUGH_MEMORY;
  while (error == ERROR_SUCCESS) {
    // Read to the real end: the size may have changed since fstat.
    if (out->size == out->capacity && !out->Reserve(out->capacity + 65536)) {
      error = ERROR_NOT_ENOUGH_MEMORY;
      break;
    }
    const size_t room = out->capacity - out->size;
    int failure = 0;
    const size_t got = compat::ReadWhole(fd, out->data + out->size, room, &failure);
    out->size += got;
    if (failure != 0) error = compat::ErrorFromErrno(failure);
    if (got < room) break;  // the end, or the failure
  }
  ::close(fd);
  if (error == ERROR_SUCCESS) return true;
  SetLastError(error);
  return false;
}

}  // namespace gdip

extern "C" {

GpStatus WINGDIPAPI Gdiplus::DllExports::GdipGetImageEncodersSize(UINT* numEncoders, UINT* size) {
  if (!numEncoders || !size) return InvalidParameter;
  *numEncoders = gdip::EncoderCount;
  *size = gdip::EncoderListBytes();
  return Ok;
}

GpStatus WINGDIPAPI Gdiplus::DllExports::GdipGetImageEncoders(UINT numEncoders, UINT size,
                                                              ImageCodecInfo* encoders) {
  if (!encoders) return InvalidParameter;
  if (numEncoders != gdip::EncoderCount || size != gdip::EncoderListBytes()) return GenericError;
  // The entries first, then the text they point at, all inside the caller's block.
  uint8_t* text = reinterpret_cast<uint8_t*>(encoders + gdip::EncoderCount);
  auto place = [&text](const wchar_t* s) {
    size_t bytes = gdip::WideBytes(s);
    std::memcpy(text, s, bytes);
    const WCHAR* placed = reinterpret_cast<const WCHAR*>(text);
    text += bytes;
    return placed;
  };
  for (UINT i = 0; i < gdip::EncoderCount; ++i) {
    const gdip::Codec& c = gdip::Encoders[i];
    ImageCodecInfo& e = encoders[i];
    e.Clsid = c.clsid;
    e.FormatID = c.format;
    e.CodecName = place(c.name);
    e.DllName = nullptr;
    e.FormatDescription = place(c.description);
    e.FilenameExtension = place(c.extensions);
    e.MimeType = place(c.mime);
    e.Flags = ImageCodecFlagsEncoder | ImageCodecFlagsSupportBitmap | ImageCodecFlagsBuiltin;
    e.Version = 1;
    e.SigCount = 0;
    e.SigSize = 0;
    e.SigPattern = nullptr;
    e.SigMask = nullptr;
  }
  return Ok;
}

GpStatus WINGDIPAPI Gdiplus::DllExports::GdipSaveImageToFile(GpImage* image, const WCHAR* filename,
                                                             const CLSID* encoder,
                                                             const EncoderParameters*) {
  if (!filename) return InvalidParameter;
  gdip::ByteBuffer bytes;
  Status status = gdip::Encode(image, encoder, &bytes);
  if (status != Ok) return status;
  return gdip::WriteWholeFile(filename, bytes) ? Ok : Win32Error;
}

GpStatus WINGDIPAPI Gdiplus::DllExports::GdipSaveImageToStream(GpImage* image, IStream* stream,
                                                               const CLSID* encoder,
                                                               const EncoderParameters*) {
  if (!stream) return InvalidParameter;
  gdip::ByteBuffer bytes;
  Status status = gdip::Encode(image, encoder, &bytes);
  if (status != Ok) return status;
  const bool wrote = MoveInPieces(bytes.size, [&](size_t at, uint32_t piece) -> uint32_t {
    ULONG done = 0;
    return SUCCEEDED(stream->Write(bytes.data + at, piece, &done)) && done == piece ? piece : 0;
  });
  return wrote ? Ok : Win32Error;
}

}  // extern "C"
