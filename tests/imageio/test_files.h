// Scratch files for the codec tests: a folder of this process's own, removed at exit.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testfiles {

// The path is worked out and the folder made on the first call; later calls return the same path.
// The process id in the name keeps test runs going at the same time out of each other's files.
inline std::filesystem::path Folder() {
  static const std::filesystem::path folder = [] {
    auto p =
        std::filesystem::temp_directory_path() / ("plenwick_imageio_" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    return p;
  }();
  return folder;
}

struct FolderCleanup {
  // Making the folder here orders its destruction after this one's.
  FolderCleanup() { Folder(); }
  ~FolderCleanup() {
    // The overload with an error code does not throw; an exception leaving a destructor would end
    // the process.
    std::error_code ignored;
    std::filesystem::remove_all(Folder(), ignored);
  }
};
inline FolderCleanup cleanup;

inline std::wstring Path(const std::string& name) { return (Folder() / name).wstring(); }

inline void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream out(Folder() / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A file that cannot be opened reads as an empty vector, the same as an empty file.
inline std::vector<uint8_t> Read(const std::string& name) {
  std::ifstream in(Folder() / name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<uint8_t> ReadPath(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace testfiles
