// The one road from bytes in memory to a GDI+ bitmap, for a file's bytes and a resource's
// alike. For any thread while a session is held.
#pragma once
#include <windows.h>
#include <gdiplus.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// Decodes size bytes through GDI+, from a stream over a copy of them in a global block
// that the bitmap keeps while it lives. consumed, when given, is emptied once the copy is
// made, so its bytes are not held twice while they are decoded. Ok with the new bitmap
// (the caller disposes it); otherwise no bitmap, and OutOfMemory when the copy could not be
// made or else the decoder's status.
Gdiplus::Status BitmapFromMemory(const void* bytes, size_t size, Gdiplus::GpBitmap** bitmap,
                                 std::vector<uint8_t>* consumed = nullptr);
