// The pixels the Linux build's GDI+ road (compat's PNG decoder) gives for every file of a
// PNG folder tree, for the PNG reader's tests as a Windows program (tests/imageio/
// png_read_test.cpp): "<folder>-<name>.argb" holds width and height (32 bits each, as this
// machine stores them) and the top-down 0xAARRGGBB rows; "<folder>-<name>.refused" marks a
// file the road refuses.
//   png_reference <suite folder> <output folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imageio/imageio.h"
#include "imageio/picture_file.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: png_reference <suite folder> <output folder>\n");
    return 2;
  }
  const fs::path suite = argv[1], out = argv[2];
  fs::create_directories(out);
  AcquireGdiplus();
  int files = 0;
  for (const auto& folder : fs::directory_iterator(suite)) {
    if (!folder.is_directory()) continue;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
      if (entry.path().extension() != ".png") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
      const std::string name =
          (out / (folder.path().filename().string() + "-" + entry.path().stem().string())).string();
      PictureFailure failure;
      Gdiplus::GpBitmap* bitmap = BitmapFromFileBytes(&bytes, nullptr, &failure);
      DecodedPicture picture;
      if (!bitmap || !picture.Adopt(bitmap)) {
        std::ofstream(name + ".refused");
      } else {
        std::ofstream dump(name + ".argb", std::ios::binary);
        dump.write(reinterpret_cast<const char*>(&picture.Width), 4);
        dump.write(reinterpret_cast<const char*>(&picture.Height), 4);
        for (int32_t y = 0; y < picture.Height; ++y)
          dump.write(reinterpret_cast<const char*>(picture.Pixels + ptrdiff_t(y) * picture.Stride),
                     std::streamsize(picture.Width) * 4);
      }
      ++files;
    }
  }
  ReleaseGdiplus();
  std::printf("png_reference: %d files\n", files);
  return files > 0 ? 0 : 1;
}
