// LoadIconW: the program's icon resources (an icon group holds the bytes of an .ico file
// here) and the system's application icon.
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "compat/win32/icon.h"

#include "compat/win32/threads.h"

namespace compat {
namespace {

// One decoded picture. An HICON made here is the address of such an object, which is neither
// changed nor freed once it is listed in Icons().
struct Icon {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, top row first
};

// Every icon made so far, read and changed under the window system's lock. Allocated and never
// destroyed, so late lookups during program exit still work.
std::unordered_set<const Icon*>& Icons() {
  static auto* icons = new std::unordered_set<const Icon*>;
  return *icons;
}

// Copies bytes because directory offsets may leave a field unaligned.
uint32_t Read32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
uint16_t Read16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

}  // namespace

// Takes the lock itself to list the icon, so a caller must not already hold it: the mutex is not
// recursive.
HICON IconFromIcoData(const uint8_t* data, size_t size) {
  if (!data || size < 6 || Read16(data) != 0 || Read16(data + 2) != 1) return nullptr;
  const size_t count = Read16(data + 4);
  if (size < 6 + count * 16) return nullptr;
  // The largest picture stored as a 32-bit DIB (pictures stored as PNG are passed over).
  const uint8_t* best = nullptr;
  int bestWidth = 0, bestHeight = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* entry = data + 6 + i * 16;
    const uint32_t bytes = Read32(entry + 8), offset = Read32(entry + 12);
    // Offset is tested first so that size - offset cannot wrap; at least 40 bytes keeps the header
    // reads inside the data.
    if (offset > size || bytes > size - offset || bytes < 40) continue;
    const uint8_t* dib = data + offset;
    if (Read32(dib) != 40 || Read16(dib + 14) != 32 || Read32(dib + 16) != 0) continue;
    // The stored height counts the colour rows plus the mask rows: a 32x32 icon says 64.
    const int32_t width = int32_t(Read32(dib + 4)), height = int32_t(Read32(dib + 8)) / 2;
    if (width <= 0 || height <= 0 || width > 1024 || height > 1024) continue;
    // In 64 bits; 32x32 needs 4096 bytes after the header. The mask is not required.
    if (uint64_t(width) * uint64_t(height) * 4 > bytes - 40) continue;
    // Only width is compared, so the first of equally wide pictures wins.
    if (width > bestWidth) {
      best = dib;
      bestWidth = width;
      bestHeight = height;
    }
  }
  if (!best) return nullptr;
  Icon* icon = new Icon;
  icon->width = bestWidth;
  icon->height = bestHeight;
  icon->pixels.resize(size_t(bestWidth) * size_t(bestHeight));
  bool anyAlpha = false;
  for (int y = 0; y < bestHeight; ++y) {
    const uint8_t* row =
        best + 40 + size_t(bestHeight - 1 - y) * size_t(bestWidth) * 4;  // bottom-up
    for (int x = 0; x < bestWidth; ++x) {
      const uint32_t p = Read32(row + size_t(x) * 4);
      anyAlpha = anyAlpha || (p >> 24) != 0;
      icon->pixels[size_t(y) * size_t(bestWidth) + size_t(x)] = p;
    }
  }
  // With every alpha byte zero the picture would be wholly transparent, so it is made opaque.
  if (!anyAlpha)
    for (uint32_t& p : icon->pixels) p |= 0xFF000000u;
  Guard guard;
  Icons().insert(icon);
  return reinterpret_cast<HICON>(icon);
}

// Call with the lock held. The pointer handed out stays valid.
bool IconPixels(HICON handle, int* width, int* height, const uint32_t** pixels) {
  const Icon* icon = reinterpret_cast<const Icon*>(handle);
  // The handle is looked up by address before it is dereferenced, so an unknown one is refused
  // unread.
  if (!Icons().count(icon)) return false;
  *width = icon->width;
  *height = icon->height;
  *pixels = icon->pixels.data();
  return true;
}

}  // namespace compat

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
  // Only its address matters, as a distinct handle; it is not in Icons(), so IconPixels gives
  // false for it.
  static int applicationIcon;
  if (!instance)
    return name == IDI_APPLICATION ? reinterpret_cast<HICON>(&applicationIcon) : nullptr;
  // Each icon resource is made once, as Windows shares the icon of a resource.
  static std::mutex made;
  std::lock_guard<std::mutex> lock(made);
  HRSRC resource = FindResourceW(instance, name, RT_GROUP_ICON);
  if (!resource) return nullptr;
  HGLOBAL data = LoadResource(instance, resource);
  const void* bytes = data ? LockResource(data) : nullptr;
  if (!bytes) return nullptr;
  return compat::IconFromIcoData(static_cast<const uint8_t*>(bytes),
                                 SizeofResource(instance, resource));
}
