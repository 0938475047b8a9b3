// PNG files spelled out chunk by chunk, for the tests of what a tile keeps of its picture:
// any chunk, in any order, with a right or a wrong CRC, and the ICC profiles and text
// chunks a picture of a camera, a scanner or an editor carries. zlib only.
#pragma once
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace chunkfiles {

inline std::string Be32(uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
inline std::string Be16(uint32_t v) { return {char(v >> 8), char(v)}; }

inline std::string Zlib(const std::string& data) {
  uLongf size = compressBound(uLong(data.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(data.data()), uLong(data.size()), 9);
  out.resize(size);
  return out;
}

// A whole chunk: length, type, data, CRC (off by one when badCrc).
inline std::string Chunk(const std::string& type, const std::string& data, bool badCrc = false) {
  const std::string body = type + data;
  uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
  if (badCrc) crc ^= 1;
  return Be32(uint32_t(data.size())) + body + Be32(crc);
}

// An ICC display profile ("mntr", PCS XYZ, D50) of colour space "RGB " or "GRAY" with a
// gamma curve and, for RGB, wide-gamut primaries: what a calibrated monitor's profile
// holds, far from sRGB. Without acsp the header is not an ICC profile's.
inline std::string IccProfile(const std::string& space, double gamma, bool acsp = true) {
  const auto fixed = [](double v) { return Be32(uint32_t(int32_t(v * 65536.0 + 0.5))); };
  const auto xyz = [&](double x, double y, double z) {
    return std::string("XYZ ") + Be32(0) + fixed(x) + fixed(y) + fixed(z);
  };
  const std::string curve =
      std::string("curv") + Be32(0) + Be32(1) + Be16(uint32_t(gamma * 256)) + Be16(0);
  std::vector<std::pair<std::string, std::string>> tags = {{"wtpt", xyz(0.9642, 1.0, 0.8249)}};
  if (space == "RGB ") {
    tags.push_back({"rXYZ", xyz(0.7161, 0.2587, 0.0)});
    tags.push_back({"gXYZ", xyz(0.1009, 0.7247, 0.0518)});
    tags.push_back({"bXYZ", xyz(0.1472, 0.0166, 0.7732)});
    for (const char* t : {"rTRC", "gTRC", "bTRC"}) tags.push_back({t, curve});
  } else {
    tags.push_back({"kTRC", curve});
  }
  const uint32_t tableEnd = 128 + 4 + 12 * uint32_t(tags.size());
  std::string table = Be32(uint32_t(tags.size())), data;
  for (const auto& [signature, body] : tags) {
    table += signature + Be32(tableEnd + uint32_t(data.size())) + Be32(uint32_t(body.size()));
    data += body;
    while (data.size() % 4) data += '\0';
  }
  const uint32_t size = tableEnd + uint32_t(data.size());
  std::string header = Be32(size) + "none" + Be32(0x02100000) + "mntr" + space + "XYZ " +
                       std::string(12, '\0') + (acsp ? "acsp" : "xxxx") + std::string(24, '\0');
  header += Be32(0);  // perceptual
  header += fixed(0.9642) + fixed(1.0) + fixed(0.8249);
  header += "none";
  header.resize(128, '\0');
  return header + table + data;
}

inline std::string iCCP(const std::string& name, const std::string& profile) {
  return Chunk("iCCP", name + '\0' + '\0' + Zlib(profile));
}
inline std::string tEXt(const std::string& key, const std::string& text) {
  return Chunk("tEXt", key + '\0' + text);
}
inline std::string zTXt(const std::string& key, const std::string& text) {
  return Chunk("zTXt", key + '\0' + '\0' + Zlib(text));
}
// utf8 compressed or not, with a language tag and the keyword translated.
inline std::string iTXt(const std::string& key, const std::string& utf8, bool compressed) {
  return Chunk("iTXt", key + '\0' + char(compressed ? 1 : 0) + '\0' + "de" + '\0' + key + '\0' +
                           (compressed ? Zlib(utf8) : utf8));
}
inline std::string pHYs(uint32_t x, uint32_t y, uint8_t metre) {
  return Chunk("pHYs", Be32(x) + Be32(y) + char(metre));
}
inline std::string gAMA(uint32_t gamma) { return Chunk("gAMA", Be32(gamma)); }
inline std::string cHRM(const uint32_t (&v)[8]) {
  std::string data;
  for (uint32_t x : v) data += Be32(x);
  return Chunk("cHRM", data);
}

// A PNG of width x height pixels of colour type and depth (any the format has; a palette
// picture gets a palette of 16 entries), whose samples are a pattern of x, y and the
// channel, with chunks before the palette, between it and the image data, and after it.
struct PngPlan {
  int32_t width = 5, height = 3;
  int colourType = 2, depth = 8;
  std::vector<std::string> before;        // after IHDR
  std::vector<std::string> afterPalette;  // after PLTE (or where it would be)
  std::vector<std::string> after;         // after the image data
};

inline std::string PngFile(const PngPlan& plan) {
  const int channels = plan.colourType == 0 || plan.colourType == 3 ? 1
                       : plan.colourType == 4                       ? 2
                       : plan.colourType == 2                       ? 3
                                                                    : 4;
  const int bytes = plan.depth / 8;
  std::string raw;
  for (int32_t y = 0; y < plan.height; ++y) {
    raw += '\0';
    for (int32_t x = 0; x < plan.width; ++x)
      for (int c = 0; c < channels; ++c)
        for (int b = 0; b < bytes; ++b) {
          uint8_t v = uint8_t(x * 37 + y * 91 + c * 53 + b * 7);
          if (plan.colourType == 3) v %= 16;
          if ((plan.colourType == 4 || plan.colourType == 6) && c == channels - 1) v = 0xFF;
          raw += char(v);
        }
  }
  std::string file = "\x89PNG\r\n\x1a\n";
  file += Chunk("IHDR", Be32(uint32_t(plan.width)) + Be32(uint32_t(plan.height)) +
                            char(plan.depth) + char(plan.colourType) + std::string(3, '\0'));
  for (const std::string& c : plan.before) file += c;
  if (plan.colourType == 3) {
    std::string palette;
    for (int i = 0; i < 16; ++i) palette += {char(i * 16), char(255 - i * 9), char(i * 5)};
    file += Chunk("PLTE", palette);
  }
  for (const std::string& c : plan.afterPalette) file += c;
  file += Chunk("IDAT", Zlib(raw));
  for (const std::string& c : plan.after) file += c;
  return file + Chunk("IEND", "");
}

// The chunks of a PNG file in order, each whole; empty when the list does not hold.
inline std::vector<std::string> Chunks(const std::string& file) {
  std::vector<std::string> chunks;
  size_t at = 8;
  while (file.size() >= at + 12) {
    const auto* p = reinterpret_cast<const uint8_t*>(file.data() + at);
    const size_t length = size_t(p[0]) << 24 | size_t(p[1]) << 16 | size_t(p[2]) << 8 | p[3];
    if (file.size() - at - 12 < length) return {};
    chunks.push_back(file.substr(at, 12 + length));
    at += 12 + length;
  }
  return chunks;
}

}  // namespace chunkfiles
