// Tuning of the PNG encoder. The defaults are the shipping choice; the benchmark changes
// them to compare levels and filter strategies on the same pictures.
#pragma once

namespace gdip {

struct PngEncodeSettings {
  int level = 6;    // libdeflate compression level, 1 (fast) to 12 (small)
  // 0-4 one filter type for every row; -1 choose per row among all five, -2 among up,
  // sub and Paeth.
  int filter = -1;
};
extern PngEncodeSettings PngSettings;

}  // namespace gdip
