// Where sprites get their pictures. Sprite code knows no codec: it asks PictureSource,
// which the host provides on the image library (host/sprite_pictures.h: the program's
// resources and picture files through the platform's codecs) and installs at start-up.
//
// Threads: as sprites themselves, the process thread's (start-up code installs it before
// that thread exists).
#pragma once
#include <cstdint>
#include <string>

// A picture held open by the source: rows of 32-bit ARGB pixels, one Pixel each.
struct SpritePicture {
  int32_t Width, Height;  // at least 1 each
  int32_t Stride;         // bytes from one row to the next
  const uint8_t* Rows;    // the top row's first byte
};

struct PictureSourceRecord {
  // Reads the named picture (a resource name or a file path), scaled to requestedWidth x
  // requestedHeight unless requestedWidth is -1, and holds it until Close. false when
  // there is no such picture or it could not be read: nothing is held then, and failure
  // says why when a file was reached (the path as the system writes it and the reason, on
  // two lines) or is left empty.
  bool (*Open)(const wchar_t* name, int32_t requestedWidth, int32_t requestedHeight,
               SpritePicture* picture, std::wstring* failure);
  void (*Close)();  // lets go of the picture Open holds
};
// Null members until installed: every load then finds no picture.
extern PictureSourceRecord PictureSource;
