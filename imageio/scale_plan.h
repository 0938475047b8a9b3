// The arithmetic of scaling on load, apart from the platform calls so it can be checked
// on its own: which part of the picture is drawn onto the whole target.
#pragma once
#include <cstdint>

struct ScalePlan {
  int32_t draw;    // 0: the fit mode draws nothing
  int32_t mirror;  // 1: edges mirrored (wrap mode TileFlipXY); 0: outside is transparent
  int32_t x, y, width, height;  // source rectangle in picture pixels
};

// fitMode as FitMode; w x h the picture; r the picture's aspect over the target's.
ScalePlan PlanScale(int32_t fitMode, int32_t w, int32_t h, float r);
