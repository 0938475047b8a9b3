// A top-down render target of the tests' own, made current for the object's lifetime.
#pragma once
#include <cstdint>
#include <vector>

#include "render/viewport.h"

namespace sprite_test {

class Target {
 public:
  Target(int32_t width, int32_t height, Pixel background = 0)
      : saved_(Viewport),
        savedBottomUp_(BottomUp),
        savedDirty_(DirtyRect),
        block_(size_t(width) * size_t(height), background) {
    Viewport.TargetWidth = width;
    Viewport.TargetHeight = height;
    Viewport.PixelBase = block_.data();
    SetViewport(-1, 0, 0, 0, 0, 1);  // bottom-up, as the frame buffer and surfaces are
    DirtyRect = {0, 0, 0, 0};
  }
  ~Target() {
    Viewport = saved_;
    BottomUp = savedBottomUp_;
    DirtyRect = savedDirty_;
  }
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;

  Pixel At(int32_t x, int32_t y) const { return RowTable[y][x]; }

 private:
  ViewportRecord saved_;
  int32_t savedBottomUp_;
  DirtyRectRecord savedDirty_;
  std::vector<Pixel> block_;
};

}  // namespace sprite_test
