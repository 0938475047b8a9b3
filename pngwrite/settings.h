// Tuning of the PNG writer. The defaults are the shipping choice; the benchmarks pass others
// to compare levels and filter strategies on the same pictures.
//
// Measured with bench/imageio (bench_png, one thread) on the 2 x 2 mirror tiles of 26
// wallpapers and photographs (481 Mpixel written as 8-bit RGB):
//   ImageMagick's default                 267 s  350.3 MB
//   libpng defaults (zlib 6, adaptive)    184 s  360.3 MB
//   libdeflate 4, up/sub/Paeth per row     38 s  368.7 MB  (1.052 x the bytes: too big)
//   libdeflate 6, up/sub/Paeth per row     71 s  357.2 MB  (3.8 x faster, 1.020 x the bytes)
//   libdeflate 6, all five filters         ~25% slower, 357.6 MB: the other two rarely win
// On those pictures the three-filter choice was enough. On the converter benchmark's sets
// (bench/app: tiles of 20 photographs and wallpapers, 100 screenshots and pieces of game
// art, 300 icons; bytes against ImageMagick's, processor seconds of bench_plain_tile):
//                                   large          medium         icons
//   level 6, up/sub/Paeth           1.066  21.7 s  0.976  2.5 s   0.959  1.2 s
//   level 6, all five filters       1.032  24.3 s  0.976  2.7 s   0.975  1.2 s
//   level 4, all five filters       1.035  21.6 s  0.997  2.7 s   1.035  0.9 s
//   (libdeflate 7, 8, 9 with up/sub/Paeth: 1.063, 1.061, 1.060 on large, each slower)
// Smooth photographs want Average, which the three-filter choice leaves out, and
// libdeflate compresses Average's rows more slowly; level 4 pays that back. So: level 4,
// all five filters per row, for colours and palette indices alike, the one setting within
// 1.05 x on every set at the processor time of the old level 6 choice. (The medium set's
// game art is written as palettes: as RGB rows it was 1.20 x.)
#pragma once
#include <cstddef>

namespace pngwrite {

struct Settings {
  int level = 4;  // libdeflate compression level, 1 (fast) to 12 (small)
  // 0-4 one filter type for every row; -1 choose per row among all five, -2 among up,
  // sub and Paeth.
  int filter = -1;
  // Rows are compressed in stripes of about this many bytes (whole rows, at least one), in
  // parallel; the bytes written depend on it, not on the number of threads. See
  // stripes.cpp for the measured choice.
  size_t stripeBytes = 512 << 10;
  // An opaque picture of at most 256 colours is written as a palette image.
  bool palette = true;
};
}  // namespace pngwrite
