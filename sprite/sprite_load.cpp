// Reading a sprite's pictures from the installed picture source.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/memory.h"
#include "base/runtime_error.h"
#include "render/bytes.h"
#include "sprite/picture_source.h"
#include "sprite/sprite.h"

// Built right after the framework's own start-up (priority 200, host/startup.cpp) and so
// before every ordinary static initialiser, an application's configuration among them: the
// options that configuration sets for its first load are not consumed by this one. Without
// the priority the order would follow the link order, which differs between the platforms.
__attribute__((init_priority(201))) BaseSPR GlobalSprite;

PictureSourceRecord PictureSource = {nullptr, nullptr};

namespace {

const wchar_t ColourNotFound[] = L"BaseSPR : Load : JPG, GIF, PNG or BMP Resource Not Found";
const wchar_t MaskNotFound[] = L"JPG, GIF, PNG or BMP Resource Not Found";

bool HasTint(Pixel tint) { return (tint & 0xFFFFFF) != 0xFFFFFF; }

// Colour bytes multiplied by the tint's, each (byte * tint byte) >> 8; alpha kept.
Pixel Tinted(Pixel p, Pixel tint) { return WithAlpha(MulBytes(p, tint), AlphaOf(p)); }

// The picture the source holds open while a load copies it, and why the last open failed.
SpritePicture Picture{};
std::wstring Failure;
// The whole text of the last failed load, for LastLoadFailure.
std::wstring LastFailure;

const Pixel* PictureRow(int32_t y) {
  return reinterpret_cast<const Pixel*>(Picture.Rows + static_cast<intptr_t>(y) * Picture.Stride);
}

bool OpenPicture(const wchar_t* name, int32_t requestedWidth, int32_t requestedHeight) {
  Failure.clear();
  if (!PictureSource.Open) return false;
  return PictureSource.Open(name, requestedWidth, requestedHeight, &Picture, &Failure);
}

void ClosePicture() { PictureSource.Close(); }

// A name that gave no picture. Returns true when the load must end quietly at once. The
// report names the file and says why it could not be read, on lines of their own.
bool QuietFailure(const wchar_t* text) {
  LastFailure = Failure.empty() ? std::wstring(text) : std::wstring(text) + L"\n\n" + Failure;
  if (ReportLoadFailure == 0) {
    ReportLoadFailure = 1;
    return true;
  }
  // The box may end the run here (on the process thread): the text is kept before it.
  const std::wstring report = LastFailure;
  ReportRuntimeError(report.c_str());
  return false;
}

// A block for the open picture's size; null (reported by the allocator) when the heap
// cannot supply it or the size does not fit one block.
Pixel* AllocateForLock() {
  const uint64_t bytes = static_cast<uint64_t>(Picture.Width) * Picture.Height * 4;
  if (bytes > UINT32_MAX - 64) {
    ReportRuntimeError(OutOfMemoryText);
    return nullptr;
  }
  return static_cast<Pixel*>(AllocAligned16(static_cast<uint32_t>(bytes), BlockFill::Undefined));
}

// Copies the open colour picture; returns 1 when any alpha byte differs from the
// top-left pixel's. Without a tint the pixels are copied word for word, the alpha check
// riding along in the same pass.
int32_t CopyColour(Pixel* to, Pixel tint) {
  const int32_t width = Picture.Width, height = Picture.Height;
  const uint32_t firstAlpha = AlphaOf(PictureRow(0)[0]);
  uint32_t differs = 0;
  for (int32_t y = 0; y < height; ++y) {
    const Pixel* from = PictureRow(y);
    Pixel* row = to + static_cast<size_t>(y) * width;
    if (!HasTint(tint)) {
      for (int32_t x = 0; x < width; ++x) {
        const Pixel p = from[x];
        row[x] = p;
        differs |= AlphaOf(p) ^ firstAlpha;
      }
    } else {
      for (int32_t x = 0; x < width; ++x) {
        const Pixel p = Tinted(from[x], tint);
        row[x] = p;
        differs |= AlphaOf(p) ^ firstAlpha;
      }
    }
  }
  return differs != 0 ? 1 : 0;
}

// The mask's blue byte becomes the sprite's alpha; colour bytes stay. A mask of another
// size than the picture covers only the area both share; the rest keeps its alpha.
void ApplyMask(Pixel* to, int32_t width, int32_t height) {
  const int32_t columns = Picture.Width < width ? Picture.Width : width;
  const int32_t rows = Picture.Height < height ? Picture.Height : height;
  for (int32_t y = 0; y < rows; ++y) {
    const Pixel* from = PictureRow(y);
    Pixel* row = to + static_cast<size_t>(y) * width;
    for (int32_t x = 0; x < columns; ++x) row[x] = WithAlpha(row[x], BlueOf(from[x]));
  }
}

// A mask without a colour picture is the sprite's opaque picture.
void CopyMaskOpaque(Pixel* to, Pixel tint) {
  const int32_t width = Picture.Width, height = Picture.Height;
  for (int32_t y = 0; y < height; ++y) {
    const Pixel* from = PictureRow(y);
    Pixel* row = to + static_cast<size_t>(y) * width;
    for (int32_t x = 0; x < width; ++x) {
      const Pixel p = WithAlpha(from[x], 0xFFu);
      row[x] = HasTint(tint) ? Tinted(p, tint) : p;
    }
  }
}

}  // namespace

const wchar_t* LastLoadFailure() { return LastFailure.c_str(); }

BaseSPR::BaseSPR(const wchar_t* colourName, const wchar_t* maskName, int32_t requestedWidth,
                 int32_t requestedHeight) {
  Load(colourName, maskName, requestedWidth, requestedHeight);
}

int32_t BaseSPR::Load(const wchar_t* colourName, const wchar_t* maskName, int32_t requestedWidth,
                      int32_t requestedHeight) {
  Name = nullptr;
  FreePixels();
  VaryingAlpha = 0;
  // Only a load that reads a name can fail: one without names (an empty sprite made in
  // passing) leaves the quiet setting for the load it was meant for.
  const bool readsName = colourName != nullptr || maskName != nullptr;
  if (readsName) LastFailure.clear();

  if (colourName != nullptr) {
    if (!OpenPicture(colourName, requestedWidth, requestedHeight)) {
      if (QuietFailure(ColourNotFound)) return 0;
    } else {
      Pixels = AllocateForLock();
      if (Pixels != nullptr) {
        Width = Picture.Width;
        Height = Picture.Height;
        VaryingAlpha = CopyColour(Pixels, LoadTint);
      }
      Name = colourName;
      ClosePicture();
    }
  }

  if (maskName != nullptr) {
    if (!OpenPicture(maskName, requestedWidth, requestedHeight)) {
      if (QuietFailure(MaskNotFound)) {
        // A quiet failure leaves the sprite empty, even with its colour picture read.
        FreePixels();
        Name = nullptr;
        VaryingAlpha = 0;
        return 0;
      }
    } else {
      VaryingAlpha = 1;
      if (Pixels != nullptr) {
        ApplyMask(Pixels, Width, Height);
      } else {
        Pixels = AllocateForLock();
        if (Pixels != nullptr) {
          Width = Picture.Width;
          Height = Picture.Height;
          CopyMaskOpaque(Pixels, LoadTint);
        }
      }
      if (Name == nullptr) Name = maskName;
      ClosePicture();
    }
  }

  DotScale = NextDotScale == 0 ? 0 : (NextDotScale % 2 != 0 ? NextDotScale : NextDotScale + 1);
  DotGap = NextDotGap;
  DotSlant = NextDotSlant;
  NextDotGap = 1;
  if (readsName) ReportLoadFailure = 1;
  NextDotSlant = 0;
  NextDotScale = 0;
  LoadTint = NoTint;
  return Pixels != nullptr ? 1 : 0;
}
