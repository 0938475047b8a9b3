// The pixel block behind a DIB section, for code beside GDI that reads a DIB section's
// pixels (the GDI+ side makes a bitmap from one). Defined with the DIB sections themselves
// (gdi.cpp).
#pragma once
#include <cstdint>

#include <windows.h>

struct CompatDibInfo {
  void* bits;  // lowest-addressed byte of the pixel block
  int32_t width;
  int32_t height;    // as in the bitmap header: positive bottom-up, negative top-down
  int32_t bitCount;  // 24 or 32 are read
  int32_t stride;    // bytes per row (rows are DWORD-aligned)
};

// Returns true and fills info when bitmap is a DIB section.
bool CompatDibSectionInfo(HBITMAP bitmap, CompatDibInfo* info);
