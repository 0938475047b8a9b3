// Pictures written as PNG files into a fresh temporary folder, for the loading tests.
#pragma once
#include <png.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "render/pixel.h"

namespace sprite_test {

class PictureFolder {
 public:
  PictureFolder() {
    std::random_device seed;
    folder_ = std::filesystem::temp_directory_path() /
              ("plenwick_sprite_" + std::to_string(seed()) + std::to_string(seed()));
    std::filesystem::create_directories(folder_);
  }
  ~PictureFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  PictureFolder(const PictureFolder&) = delete;
  PictureFolder& operator=(const PictureFolder&) = delete;

  // Writes width x height pixels (top row first) and returns the file's wide path; the
  // text stays valid for the folder's lifetime, as sprites keep names by reference.
  const wchar_t* Write(const std::string& name, int32_t width, int32_t height,
                       const std::vector<Pixel>& pixels) {
    const std::filesystem::path path = folder_ / name;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(width);
    image.height = uint32_t(height);
    image.format = PNG_FORMAT_BGRA;  // the bytes of a Pixel in memory
    if (!png_image_write_to_file(&image, path.string().c_str(), 0, pixels.data(), 0, nullptr))
      return nullptr;
    names_.push_back(path.wstring());
    return names_.back().c_str();
  }
  const std::filesystem::path& Path() const { return folder_; }

  const wchar_t* Missing(const std::string& name) {
    names_.push_back((folder_ / name).wstring());
    return names_.back().c_str();
  }

 private:
  std::filesystem::path folder_;
  std::deque<std::wstring> names_;  // a deque never moves the texts it holds
};

}  // namespace sprite_test
