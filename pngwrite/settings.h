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
// libdeflate compresses Average's rows more slowly; level 4 pays that back. So the first
// aim, 1.05 x, was met by level 4 with all five filters per row, for colours and palette
// indices alike, at the processor time of the old level 6 choice; the tables below replaced
// it. (The medium set's game art is written as palettes: as RGB rows it was 1.20 x.)
// For 1.03 x on every set, all five filters per row, by level (bench_plain_tile
// --level N --threads 15 over the tiles of `bench/app/make_pictures.py <dir> <set> N`,
// bytes against convert-im6.q16 on the same files; wall seconds on 15 cores):
//                   large (20)       large (4)  medium (20)  icons (60)
//   level 4         1.0346  1.42 s   1.0315     0.9972       1.0379
//   level 6         1.0318  1.55 s   1.0307     0.9728       0.9759
//   level 7         1.0292  1.55 s   1.0300     0.9599       0.9414
//   level 8         1.0268  1.82 s   1.0295     0.9519       0.9128
//   level 9         1.0259  2.11 s   1.0293     0.9466       0.9025
//   level 6, up/sub/Paeth           -        1.0666     0.9728       0.9558
//   (the large set wants Average; 4 and 20 are the quick and the full sets)
// Level 7 is the lowest within 1.03 x everywhere. The whole benchmark at level 7
// (REPEAT=1 bench/app/tile_bench.sh, 15 cores; the converter's files only, against the
// fastest of xargs -P 15 over ImageMagick and over vips):
//   icons (300)   7810 KiB  0.937 x ImageMagick's   0.156 s   ImageMagick 0.493 s  3.2 x
//   medium (100)  4484 KiB  0.965 x                 0.142 s   vips        1.024 s  7.2 x
//   large (20)  288198 KiB  1.029 x                 1.202 s   vips        4.301 s  3.6 x
// One file at a time the large set took 20.8 s (plain program 21.2 s; ImageMagick 87.7 s).
// Processor seconds per output megapixel against vips's (vips embed --extend mirror, one
// process a file, in the same run), one file at a time (bench_plain_tile, PLENWICK_THREADS=1,
// both pinned to the same 7 cores), with bytes against ImageMagick's; the large set (20
// photographs and wallpapers) and the photos set (10 photographs through JPEG and back):
//                          large                       photos
//   level 7 (shipping)     1.03 x vips  1.0292 bytes   2.02 x vips  1.0016 bytes
//   level 6                1.03         1.0318         -            1.0055 (entropy choice)
//   level 5                0.97         1.0340         1.05         1.0191
//   level 4                0.94         1.0346         1.22         1.0292
//   level 3, 2, 1          -            -              -            1.031, 1.054, 1.089
//   level 9, 12            -            1.0259 (9)     ~3.6, ~4.5   0.990, 0.961
// (~: against vips's time of another run; vips's own figure moved by 2% between runs, the
// machine being shared). The filter
// choice per row by each candidate's byte entropy instead of its sum of signed bytes gives
// 0.6% fewer bytes on the photos (level 7: 0.9950) and nothing on the large set (1.0291);
// Average on every row 1.0120 on the photos at level 5, 1.068 on the large set at level 7.
// ImageMagick's files are those of zlib 7 with the filtered strategy (short matches left as
// literals) over the same per-row choice: zlib 7 so, in the same stripes, comes within 0.04%
// of them on half the photos, and is 3.2% above on all of them without that strategy. libdeflate has no such
// strategy, and on grainy photographs its short matches cost the 3% the large set stands
// above ImageMagick's at every level up to 9. So no level reaches both there: within 0.8 x
// vips's processor time only levels below 4 could, at 1.035 x the bytes or more, and on the
// photos level 5 is already 1.05 x vips's time at 1.02 x the bytes. Level 7 stays: the one
// setting within 1.03 x ImageMagick's bytes everywhere at a quarter of its time.
// The choice of each row's filter by entropy (-3), same level, bytes against ImageMagick's
// (bench_plain_tile, one thread; processor time: a few per cent more, on a shared machine):
//                          icons    medium   large    photos
//   sum of signed bytes    0.9366   0.9648   1.0292   1.0016
//   entropy, sticky 2%     0.9064   0.9579   1.0291   0.9920
// It ships: fewer bytes on every set, and within ImageMagick's on all but the large one.
#pragma once
#include <cstddef>

namespace pngwrite {

struct Settings {
  int level = 7;  // libdeflate compression level, 1 (fast) to 12 (small)
  // 0-4 one filter type for every row; choose per row: -1 among all five by the smallest
  // sum of signed bytes, -2 so among up, sub and Paeth, -3 among all five by the fewest bits
  // of the bytes coded by their own frequencies (see the table above).
  int filter = -3;
  // Rows are compressed in stripes of about this many bytes (whole rows, at least one), in
  // parallel; the bytes written depend on it, not on the number of threads. See
  // stripes.cpp for the measured choice.
  size_t stripeBytes = 512 << 10;
  // An opaque picture of at most 256 colours is written as a palette image.
  bool palette = true;
};
}  // namespace pngwrite
