// The PNG path against libpng called directly and against ImageMagick, on a folder of
// real pictures (bench/imageio/fetch_pictures.sh makes one). Each iteration handles the
// whole folder; counters give pixels and bytes written.
//   PLENWICK_BENCH_PICTURES=build/bench-pictures build/bench/imageio/bench_png
//   (each benchmark runs its folder once; PLENWICK_BENCH_MATCH=photo- keeps the pictures
//   whose names contain the text, PLENWICK_BENCH_LIMIT=n the first n)
//   --benchmark_filter=Stripe: the encoder in stripes on 1 to 16 threads against one call,
//   and the ways of compressing stripes it was chosen from.
// Encoding writes what the converter writes: the 2 x 2 mirror tile of each picture, as
// 8-bit RGB.
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compat/gdiplus/png_settings.h"
#include "pngwrite/deflate_walk.h"
#include "imageio/imageio.h"
#include "imageio/picture_file.h"

namespace {

struct Picture {
  std::string path;
  std::vector<uint8_t> file;
  int32_t width = 0, height = 0;
  std::vector<uint32_t> tile;  // 2w x 2h ARGB, top-down
};

std::filesystem::path Scratch() {
  static std::filesystem::path p =
      std::filesystem::temp_directory_path() / ("plenwick_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(p);
  return p;
}

std::vector<Picture>& Pictures() {
  static std::vector<Picture> pictures = [] {
    std::vector<Picture> list;
    const char* folder = std::getenv("PLENWICK_BENCH_PICTURES");
    std::filesystem::path dir = folder ? folder : "build/bench-pictures";
    if (!std::filesystem::is_directory(dir)) return list;
    std::vector<std::filesystem::path> paths;
    for (auto& e : std::filesystem::directory_iterator(dir))
      if (e.path().extension() == ".png") paths.push_back(e.path());
    // PLENWICK_BENCH_MATCH keeps the pictures whose names contain it (e.g. "photo-").
    if (const char* match = std::getenv("PLENWICK_BENCH_MATCH"))
      std::erase_if(paths, [match](const std::filesystem::path& p) {
        return p.filename().string().find(match) == std::string::npos;
      });
    std::sort(paths.begin(), paths.end());
    const char* limit = std::getenv("PLENWICK_BENCH_LIMIT");
    if (limit && size_t(std::atoi(limit)) < paths.size()) paths.resize(size_t(std::atoi(limit)));
    AcquireGdiplus();
    for (auto& p : paths) {
      Picture pic;
      pic.path = p.string();
      std::ifstream in(p, std::ios::binary);
      pic.file.assign(std::istreambuf_iterator<char>(in), {});
      if (LoadCurrentBitmap(p.wstring().c_str(), 0) != 1 ||
          LockBitmapPixels(CurrentBitmap, ImageFormatARGB) != 1)
        continue;
      pic.width = PixelLock.Width;
      pic.height = PixelLock.Height;
      size_t w = size_t(pic.width), h = size_t(pic.height);
      pic.tile.resize(4 * w * h);
      for (size_t y = 0; y < h; ++y) {
        const uint32_t* row =
            reinterpret_cast<const uint32_t*>(PixelLock.Scan0 + y * size_t(PixelLock.Stride));
        uint32_t* top = &pic.tile[y * 2 * w];
        uint32_t* bottom = &pic.tile[(2 * h - 1 - y) * 2 * w];
        for (size_t x = 0; x < w; ++x) {
          top[x] = top[2 * w - 1 - x] = bottom[x] = bottom[2 * w - 1 - x] = row[x];
        }
      }
      UnlockBitmapPixels();
      ReleaseCurrentBitmap();
      list.push_back(std::move(pic));
    }
    ReleaseGdiplus();
    return list;
  }();
  return pictures;
}

bool HavePictures(benchmark::State& state) {
  if (Pictures().empty()) {
    state.SkipWithError("no pictures: run bench/imageio/fetch_pictures.sh");
    return false;
  }
  return true;
}

void SetCounters(benchmark::State& state, double pixels, double bytes) {
  state.counters["Mpixel"] = pixels / 1e6;
  state.counters["MB_written"] = bytes / 1e6;
  state.counters["Mpixel/s"] =
      benchmark::Counter(pixels / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

// ---- Decoding ----------------------------------------------------------------------

void DecodeOurs(benchmark::State& state) {
  if (!HavePictures(state)) return;
  AcquireGdiplus();
  double pixels = 0;
  for (auto _ : state) {
    pixels = 0;
    for (const Picture& p : Pictures()) {
      std::wstring path = std::filesystem::path(p.path).wstring();
      LoadCurrentBitmap(path.c_str(), 0);
      LockBitmapPixels(CurrentBitmap, ImageFormatARGB);
      benchmark::DoNotOptimize(PixelLock.Scan0[0]);
      pixels += double(PixelLock.Width) * PixelLock.Height;
      UnlockBitmapPixels();
      ReleaseCurrentBitmap();
    }
  }
  ReleaseGdiplus();
  SetCounters(state, pixels, 0);
}

// The converter's road, as its workers take it: the file's bytes (read before the clock),
// then DecodePictureBytes, which sends PNG files to the portable reader (png_read.h).
// Against DecodeImageLibrary, today's GDI+ road for the same bytes.
void DecodeConverter(benchmark::State& state) {
  if (!HavePictures(state)) return;
  double pixels = 0;
  for (auto _ : state) {
    pixels = 0;
    for (const Picture& p : Pictures()) {
      state.PauseTiming();
      std::vector<uint8_t> bytes = p.file;
      state.ResumeTiming();
      DecodedPicture picture;
      PictureFailure failure;
      if (!DecodePictureBytes(&bytes, nullptr, &picture, &failure)) {
        state.SkipWithError("the reader refused a picture");
        return;
      }
      benchmark::DoNotOptimize(picture.Pixels[0]);
      pixels += double(picture.Width) * picture.Height;
    }
  }
  SetCounters(state, pixels, 0);
}

// The same bytes through GDI+ (compat's decoder here): a bitmap from the bytes, its rows
// locked as ARGB, the road the converter's workers took before the portable reader.
void DecodeImageLibrary(benchmark::State& state) {
  if (!HavePictures(state)) return;
  AcquireGdiplus();
  double pixels = 0;
  for (auto _ : state) {
    pixels = 0;
    for (const Picture& p : Pictures()) {
      state.PauseTiming();
      std::vector<uint8_t> bytes = p.file;
      state.ResumeTiming();
      PictureFailure failure;
      DecodedPicture picture;
      Gdiplus::GpBitmap* bitmap = BitmapFromFileBytes(&bytes, nullptr, &failure);
      if (!bitmap || !picture.Adopt(bitmap)) {
        state.SkipWithError("GDI+ refused a picture");
        break;
      }
      benchmark::DoNotOptimize(picture.Pixels[0]);
      pixels += double(picture.Width) * picture.Height;
    }
  }
  ReleaseGdiplus();
  SetCounters(state, pixels, 0);
}

// libpng's own simplified reader into BGRA, from the file: the codec's limit.
void DecodeLibpng(benchmark::State& state) {
  if (!HavePictures(state)) return;
  double pixels = 0;
  for (auto _ : state) {
    pixels = 0;
    for (const Picture& p : Pictures()) {
      png_image image;
      std::memset(&image, 0, sizeof image);
      image.version = PNG_IMAGE_VERSION;
      png_image_begin_read_from_file(&image, p.path.c_str());
      image.format = PNG_FORMAT_BGRA;
      std::vector<uint8_t> pixelsOut(PNG_IMAGE_SIZE(image));
      png_image_finish_read(&image, nullptr, pixelsOut.data(), 0, nullptr);
      benchmark::DoNotOptimize(pixelsOut.data());
      pixels += double(image.width) * image.height;
    }
  }
  SetCounters(state, pixels, 0);
}

// libpng's full API from the file, the same transforms to BGRA as ours, into one block.
void DecodeLibpngPlain(benchmark::State& state) {
  if (!HavePictures(state)) return;
  double pixels = 0;
  for (auto _ : state) {
    pixels = 0;
    for (const Picture& p : Pictures()) {
      FILE* f = std::fopen(p.path.c_str(), "rb");
      png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
      png_infop info = png_create_info_struct(png);
      std::vector<uint8_t> block;
      std::vector<png_bytep> rows;
      if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        state.SkipWithError("libpng failed");
        return;
      }
      png_init_io(png, f);
      png_read_info(png, info);
      png_set_expand(png);
      png_set_scale_16(png);
      png_set_gray_to_rgb(png);
      png_set_bgr(png);
      png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
      png_set_interlace_handling(png);
      png_read_update_info(png, info);
      png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
      block.resize(size_t(w) * h * 4);
      rows.resize(h);
      for (png_uint_32 y = 0; y < h; ++y) rows[y] = &block[size_t(y) * w * 4];
      png_read_image(png, rows.data());
      png_read_end(png, nullptr);
      png_destroy_read_struct(&png, &info, nullptr);
      std::fclose(f);
      benchmark::DoNotOptimize(block.data());
      pixels += double(w) * h;
    }
  }
  SetCounters(state, pixels, 0);
}

void DecodeImageMagick(benchmark::State& state) {
  if (!HavePictures(state)) return;
  double pixels = 0;
  for (auto _ : state) {
    pixels = 0;
    for (const Picture& p : Pictures()) {
      std::string command = "MAGICK_THREAD_LIMIT=1 convert-im6.q16 '" + p.path + "' rgba:/dev/null";
      if (std::system(command.c_str()) != 0) state.SkipWithError("convert-im6.q16 failed");
      pixels += double(p.width) * p.height;
    }
  }
  SetCounters(state, pixels, 0);
}

// ---- Encoding ----------------------------------------------------------------------

// Saves every tile with our encoder as the settings stand, then puts the settings back.
void SaveEveryTile(benchmark::State& state, const char* name) {
  AcquireGdiplus();
  const std::filesystem::path file = Scratch() / name;
  const std::wstring out = file.wstring();
  double pixels = 0, bytes = 0;
  for (auto _ : state) {
    pixels = bytes = 0;
    for (const Picture& p : Pictures()) {
      SaveImage(out.c_str(), p.tile.data(), 2 * p.width, 2 * p.height, -1, ImageFormatRGB);
      pixels += 4.0 * p.width * p.height;
      bytes += double(std::filesystem::file_size(file));
    }
  }
  ReleaseGdiplus();
  gdip::PngSettings = pngwrite::Settings{};
  gdip::SetEncodeThreads(0);
  SetCounters(state, pixels, bytes);
}

// Ours at a libdeflate level (arg 0) and filter strategy (arg 1: 0-4 one filter; per row
// by the smallest sum of signed bytes, 5 among all five filters, 6 among up, sub, Paeth),
// on one thread, so that the settings compare by processor time.
void EncodeOurs(benchmark::State& state) {
  if (!HavePictures(state)) return;
  gdip::SetEncodeThreads(1);
  gdip::PngSettings.level = int(state.range(0));
  gdip::PngSettings.filter = state.range(1) == 5   ? -1
                             : state.range(1) == 6 ? -2
                                                   : int(state.range(1));
  SaveEveryTile(state, "ours.png");
}

// Ours in stripes of arg 1 KB (0: the whole picture in one libdeflate call, as before the
// stripes) on arg 0 threads.
void EncodeStripes(benchmark::State& state) {
  if (!HavePictures(state)) return;
  gdip::SetEncodeThreads(int(state.range(0)));
  gdip::PngSettings.stripeBytes = state.range(1) ? size_t(state.range(1)) << 10 : SIZE_MAX / 2;
  SaveEveryTile(state, "stripes.png");
}

// The filtered rows of each tile as our encoder makes them (read back from its file).
const std::vector<std::vector<uint8_t>>& FilteredRows() {
  static std::vector<std::vector<uint8_t>> rows = [] {
    std::vector<std::vector<uint8_t>> list;
    AcquireGdiplus();
    std::filesystem::path file = Scratch() / "rows.png";
    for (const Picture& p : Pictures()) {
      SaveImage(file.wstring().c_str(), p.tile.data(), 2 * p.width, 2 * p.height, -1,
                ImageFormatRGB);
      std::ifstream in(file, std::ios::binary);
      std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)), {});
      std::vector<uint8_t> stream;
      for (size_t at = 8; at + 12 <= png.size();) {
        size_t length = size_t(png[at]) << 24 | size_t(png[at + 1]) << 16 |
                        size_t(png[at + 2]) << 8 | png[at + 3];
        if (std::memcmp(&png[at + 4], "IDAT", 4) == 0)
          stream.insert(stream.end(), png.begin() + long(at + 8),
                        png.begin() + long(at + 8 + length));
        at += 12 + length;
      }
      std::vector<uint8_t> raw((3 * 2 * size_t(p.width) + 1) * 2 * size_t(p.height));
      uLongf size = uLongf(raw.size());
      uncompress(raw.data(), &size, stream.data(), uLong(stream.size()));
      list.push_back(std::move(raw));
    }
    ReleaseGdiplus();
    return list;
  }();
  return rows;
}

// The ways of compressing the same filtered rows in stripes of about arg 1 KB, on one
// thread: arg 0 = 0 libdeflate 6 over each stripe, made non-final by walking its codes,
// two stripes in step (what the encoder does; "walk_s" is the walk's share), 3 the same
// walking each stripe alone; 1 zlib 6 over each stripe with the 32 KB before it as
// dictionary, ended by a sync flush; 2 libdeflate 6 in one call.
void StripeMethods(benchmark::State& state) {
  if (!HavePictures(state)) return;
  const auto& all = FilteredRows();
  int method = int(state.range(0));
  size_t target = size_t(state.range(1)) << 10;
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
  double bytes = 0, raw = 0, walk = 0;
  for (auto _ : state) {
    bytes = raw = walk = 0;
    for (size_t k = 0; k < all.size(); ++k) {
      const std::vector<uint8_t>& rows = all[k];
      size_t rowBytes = 3 * 2 * size_t(Pictures()[k].width) + 1;
      size_t stripe = std::max<size_t>(1, (target + rowBytes - 1) / rowBytes) * rowBytes;
      std::vector<uint8_t> packed(libdeflate_zlib_compress_bound(compressor, rows.size()) + 16);
      raw += double(rows.size());
      if (method == 2) {
        bytes += double(libdeflate_zlib_compress(compressor, rows.data(), rows.size(),
                                                 packed.data(), packed.size()));
        continue;
      }
      bytes += 6;
      std::vector<uint8_t> waiting(packed.size());  // a stripe waiting for its pair
      size_t waitingSize = 0;
      for (size_t at = 0; at < rows.size(); at += stripe) {
        size_t n = std::min(stripe, rows.size() - at);
        bool last = at + n == rows.size();
        if (method == 0 || method == 3) {
          size_t size = libdeflate_deflate_compress(compressor, rows.data() + at, n, packed.data(),
                                                    packed.size());
          auto start = std::chrono::steady_clock::now();
          size_t lastBlock[2] = {}, end[2] = {};
          bool found[2];
          if (last) {
            bytes += double(size);
          } else if (method == 3) {
            pngwrite::FindLastBlock(packed.data(), size, &lastBlock[0], &end[0]);
            bytes += double((end[0] + 3 + 7) / 8 + 4);
          } else if (!waitingSize) {
            std::memcpy(waiting.data(), packed.data(), size);
            waitingSize = size;
          } else {
            const uint8_t* data[2] = {waiting.data(), packed.data()};
            size_t sizes[2] = {waitingSize, size};
            pngwrite::FindLastBlockOfTwo(data, sizes, lastBlock, end, found);
            bytes += double((end[0] + 3 + 7) / 8 + 4 + (end[1] + 3 + 7) / 8 + 4);
            waitingSize = 0;
          }
          if (last && waitingSize) {
            pngwrite::FindLastBlock(waiting.data(), waitingSize, &lastBlock[0], &end[0]);
            bytes += double((end[0] + 3 + 7) / 8 + 4);
            waitingSize = 0;
          }
          walk += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        } else {
          z_stream z;
          std::memset(&z, 0, sizeof z);
          deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
          size_t dictionary = std::min<size_t>(at, 32768);
          if (dictionary) deflateSetDictionary(&z, rows.data() + at - dictionary, uInt(dictionary));
          z.next_in = const_cast<uint8_t*>(rows.data() + at);
          z.avail_in = uInt(n);
          z.next_out = packed.data();
          z.avail_out = uInt(packed.size());
          deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
          bytes += double(packed.size() - z.avail_out);
          deflateEnd(&z);
        }
      }
    }
  }
  libdeflate_free_compressor(compressor);
  state.counters["MB_raw"] = raw / 1e6;
  state.counters["MB_written"] = bytes / 1e6;
  state.counters["walk_s"] = walk;
}

// libpng with its defaults (zlib level 6, adaptive filters), as a plain program would.
void EncodeLibpng(benchmark::State& state) {
  if (!HavePictures(state)) return;
  std::string out = (Scratch() / "libpng.png").string();
  double pixels = 0, bytes = 0;
  for (auto _ : state) {
    pixels = bytes = 0;
    for (const Picture& p : Pictures()) {
      FILE* f = std::fopen(out.c_str(), "wb");
      png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
      png_infop info = png_create_info_struct(png);
      if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        state.SkipWithError("libpng failed");
        return;
      }
      png_init_io(png, f);
      png_set_IHDR(png, info, png_uint_32(2 * p.width), png_uint_32(2 * p.height), 8,
                   PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                   PNG_FILTER_TYPE_DEFAULT);
      png_write_info(png, info);
      png_set_filler(png, 0, PNG_FILLER_AFTER);
      png_set_bgr(png);
      for (int32_t y = 0; y < 2 * p.height; ++y)
        png_write_row(png, reinterpret_cast<png_const_bytep>(&p.tile[size_t(y) * 2 * p.width]));
      png_write_end(png, info);
      png_destroy_write_struct(&png, &info);
      std::fclose(f);
      pixels += 4.0 * p.width * p.height;
      bytes += double(std::filesystem::file_size(out));
    }
  }
  SetCounters(state, pixels, bytes);
}

// ImageMagick's default PNG writer, one thread, from raw RGB (its read of raw bytes is a
// small part of the time).
void EncodeImageMagick(benchmark::State& state) {
  if (!HavePictures(state)) return;
  std::filesystem::path raw = Scratch() / "tile.rgb", out = Scratch() / "magick.png";
  double pixels = 0, bytes = 0;
  for (auto _ : state) {
    pixels = bytes = 0;
    for (const Picture& p : Pictures()) {
      state.PauseTiming();
      {
        std::vector<uint8_t> rgb(p.tile.size() * 3);
        for (size_t i = 0; i < p.tile.size(); ++i) {
          rgb[3 * i] = uint8_t(p.tile[i] >> 16);
          rgb[3 * i + 1] = uint8_t(p.tile[i] >> 8);
          rgb[3 * i + 2] = uint8_t(p.tile[i]);
        }
        std::ofstream(raw, std::ios::binary)
            .write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
      }
      state.ResumeTiming();
      std::string command = "MAGICK_THREAD_LIMIT=1 convert-im6.q16 -size " +
                            std::to_string(2 * p.width) + "x" + std::to_string(2 * p.height) +
                            " -depth 8 rgb:'" + raw.string() + "' '" + out.string() + "'";
      if (std::system(command.c_str()) != 0) state.SkipWithError("convert-im6.q16 failed");
      pixels += 4.0 * p.width * p.height;
      bytes += double(std::filesystem::file_size(out));
    }
  }
  SetCounters(state, pixels, bytes);
}

}  // namespace

BENCHMARK(DecodeOurs)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
// The converter's two roads on the same bytes (--benchmark_filter=Decode(ImageLibrary|Converter)
// --benchmark_repetitions=5 for their spread).
BENCHMARK(DecodeImageLibrary)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(DecodeConverter)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(DecodeLibpngPlain)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(DecodeLibpng)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(DecodeImageMagick)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(EncodeOurs)
    ->ArgsProduct({{1, 4, 5, 6, 7, 8}, {5, 6}})
    ->ArgsProduct({{4, 5, 6}, {2, 4}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(EncodeStripes)
    ->ArgsProduct({{1}, {0}})
    ->ArgsProduct({{1, 2, 4, 8, 16}, {512}})
    ->ArgsProduct({{16}, {128, 256, 1024, 2048}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(StripeMethods)
    ->ArgsProduct({{2}, {0}})
    ->ArgsProduct({{0, 1}, {256, 512, 1024}})
    ->Args({3, 512})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(EncodeLibpng)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(EncodeImageMagick)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
