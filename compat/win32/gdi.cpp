// Device contexts, DIB sections, BitBlt, brushes, FillRect and the text settings (text in
// the pixel font is drawn by text_draw.cpp). Pixels are 32-bit B, G, R, X in memory
// everywhere: DIB sections, and the windows' client pixels.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "compat/win32/gdi.h"

#include "compat/win32/window_table.h"
#include "win32/compat.h"

namespace compat {
namespace {

// The tag says which struct a GdiObject pointer may be cast to. DeleteObject treats whatever is
// not a Bitmap as a Brush, so a further kind needs its own branch there before one is ever
// created.
enum class Kind { Bitmap, Brush, Font, Pen };

struct GdiObject {
  Kind kind;
  // Shared objects: DeleteObject reports success for them but leaves them alive.
  bool stock = false;
};

struct DeviceContext;

struct Bitmap : GdiObject {
  int width = 1, height = 1;
  // True when the first row in memory is the picture's lowest, which a positive biHeight asks for.
  bool bottomUp = true;
  uint32_t* bits = nullptr;
  // The one memory DC that holds this bitmap. While it is set, DeleteObject refuses the bitmap and
  // other DCs cannot select it. It stays null for the stock bitmap, which many DCs share.
  DeviceContext* selectedInto = nullptr;
};

struct Brush : GdiObject {
  uint32_t colour = 0;  // B, G, R, X
  bool hollow = false;
};

// A memory DC draws into its bitmap. A window DC keeps only the window's handle and looks the
// record up at each use, so it holds no pointer that a resized or destroyed window could leave
// stale.
struct DeviceContext {
  bool memory = false;
  HWND window = nullptr;
  Bitmap* bitmap = nullptr;
  Brush* brush = nullptr;
  COLORREF textColour = 0;
  COLORREF backgroundColour = 0xFFFFFF;
  UINT textAlign = 0;
  int stretchMode = BLACKONWHITE;
};

// Atomic because CreateDIBSection reads it before taking the Guard.
std::atomic<int32_t> failBitmapCreation{0};

// Addresses of the live DCs, bitmaps and brushes. A handle is such an address, and it is looked up
// here before it is dereferenced, so a deleted or null handle is refused. The set has no lock of
// its own: callers hold the Guard. It is never freed, so it outlasts static destructors.
std::unordered_set<const void*>& Live() {
  static auto* live = new std::unordered_set<const void*>;
  return *live;
}

// Builds and registers all six brushes on the first call, whatever the index; an index outside 0
// to 5 gives null. The plain flag relies on the caller's Guard.
Brush* StockBrush(int index) {
  static Brush brushes[6];
  static bool made = false;
  if (!made) {
    // In the order of the stock indices, WHITE_BRUSH to NULL_BRUSH. Greys read the same in either
    // byte order, so they need no FromColorRef.
    const uint32_t colours[6] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000, 0};
    for (int i = 0; i < 6; ++i) {
      brushes[i].kind = Kind::Brush;
      brushes[i].stock = true;
      brushes[i].colour = colours[i];
      brushes[i].hollow = i == NULL_BRUSH;
      Live().insert(&brushes[i]);
    }
    made = true;
  }
  return index >= 0 && index < 6 ? &brushes[index] : nullptr;
}

// The single black pixel that a new memory DC holds until a real bitmap is selected. SelectObject
// hands it back as the previous object, so a caller can select it again to release its own bitmap.
Bitmap* StockBitmap() {
  static Bitmap* bitmap = [] {
    Bitmap* b = new Bitmap;
    b->kind = Kind::Bitmap;
    b->stock = true;
    b->bits = new uint32_t[1]{0};
    Live().insert(b);
    return b;
  }();
  return bitmap;
}

DeviceContext* FindDC(HDC handle) {
  return Live().count(handle) ? reinterpret_cast<DeviceContext*>(handle) : nullptr;
}

GdiObject* FindObject(HGDIOBJ handle) {
  return handle && Live().count(handle) ? static_cast<GdiObject*>(handle) : nullptr;
}

// Fills t with borrowed pointers, so the caller must hold the Guard until it has finished drawing.
// For a window, t also carries its record, which tells the drawing functions to mark the changed
// area dirty.
bool TargetOf(DeviceContext* dc, DcPixels* t) {
  if (!dc) return false;
  if (dc->memory) {
    if (!dc->bitmap) return false;
    *t = DcPixels{dc->bitmap->bits, dc->bitmap->width, dc->bitmap->height, dc->bitmap->bottomUp,
                  nullptr};
    return true;
  }
  Window* w = FindWindowRecord(dc->window);
  if (!w || w->pixels.empty()) return false;
  *t = DcPixels{w->pixels.data(), w->width, w->height, false, w};
  return true;
}

}  // namespace

// Takes no Guard itself; GetDC already holds it when calling.
HDC NewWindowDC(HWND window) {
  DeviceContext* dc = new DeviceContext;
  dc->window = window;
  dc->brush = StockBrush(WHITE_BRUSH);
  Live().insert(dc);
  return reinterpret_cast<HDC>(dc);
}

// Refuses memory DCs, whose selected bitmap has to be released by DeleteDC.
bool FreeWindowDC(HDC handle) {
  DeviceContext* dc = FindDC(handle);
  if (!dc || dc->memory) return false;
  Live().erase(dc);
  delete dc;
  return true;
}

// Swaps the outer bytes and drops the top one, since a COLORREF has red lowest and a pixel has
// blue lowest: 0x123456 becomes 0x563412.
uint32_t FromColorRef(COLORREF c) { return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF); }

bool TextTargetOf(HDC handle, DcPixels* pixels, DcTextSettings* text) {
  DeviceContext* dc = FindDC(handle);
  if (!TargetOf(dc, pixels)) return false;
  *text = DcTextSettings{dc->textColour, dc->backgroundColour, dc->textAlign};
  return true;
}

bool BrushColour(HBRUSH handle, uint32_t* colour) {
  GdiObject* o = FindObject(handle);
  if (!o || o->kind != Kind::Brush || static_cast<Brush*>(o)->hollow) return false;
  *colour = static_cast<Brush*>(o)->colour;
  return true;
}

}  // namespace compat

using namespace compat;

HDC GetDC(HWND window) {
  Guard guard;
  if (!FindWindowRecord(window)) return nullptr;
  return NewWindowDC(window);
}

int ReleaseDC(HWND, HDC dc) {
  Guard guard;
  return FreeWindowDC(dc) ? 1 : 0;
}

HDC CreateCompatibleDC(HDC) {
  Guard guard;
  DeviceContext* dc = new DeviceContext;
  dc->memory = true;
  dc->bitmap = StockBitmap();
  dc->brush = StockBrush(WHITE_BRUSH);
  Live().insert(dc);
  return reinterpret_cast<HDC>(dc);
}

BOOL DeleteDC(HDC handle) {
  Guard guard;
  DeviceContext* dc = FindDC(handle);
  if (!dc) return FALSE;
  // The bitmap outlives the DC; without this it would count as selected for ever and could not be
  // deleted.
  if (dc->bitmap && dc->bitmap->selectedInto == dc) dc->bitmap->selectedInto = nullptr;
  Live().erase(dc);
  delete dc;
  return TRUE;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD) {
  // Cleared before any check, so each failure leaves the caller a null pointer.
  if (bits) *bits = nullptr;
  if (!info || usage != DIB_RGB_COLORS || section) return nullptr;
  if (failBitmapCreation.load()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biBitCount != 32 || h.biCompression != BI_RGB ||
      h.biPlanes != 1 || h.biWidth <= 0 || h.biHeight == 0)
    return nullptr;
  // Widened before the negation, because the lowest 32-bit height has no positive counterpart in
  // int. The byte limit below then keeps the height within int: at width 1 it can be at most
  // 536870912.
  const int64_t height = h.biHeight < 0 ? -int64_t(h.biHeight) : h.biHeight;
  const uint64_t bytes = uint64_t(h.biWidth) * uint64_t(height) * 4;
  if (bytes > (uint64_t(1) << 31)) return nullptr;
  // 64-byte aligned and zeroed, as fresh DIB sections are.
  void* memory = std::aligned_alloc(64, (size_t(bytes) + 63) & ~size_t(63));
  if (!memory) return nullptr;
  std::memset(memory, 0, size_t(bytes));
  Guard guard;
  Bitmap* b = new Bitmap;
  b->kind = Kind::Bitmap;
  b->width = h.biWidth;
  b->height = int(height);
  b->bottomUp = h.biHeight > 0;
  b->bits = static_cast<uint32_t*>(memory);
  Live().insert(b);
  if (bits) *bits = memory;
  return reinterpret_cast<HBITMAP>(b);
}

void CompatFailBitmapCreation(int32_t on) { failBitmapCreation.store(on ? 1 : 0); }

HGDIOBJ SelectObject(HDC handle, HGDIOBJ object) {
  Guard guard;
  DeviceContext* dc = FindDC(handle);
  GdiObject* o = FindObject(object);
  if (!dc || !o) return nullptr;
  if (o->kind == Kind::Bitmap) {
    Bitmap* b = static_cast<Bitmap*>(o);
    if (!dc->memory || (b->selectedInto && b->selectedInto != dc)) return HGDI_ERROR;
    Bitmap* previous = dc->bitmap;
    // Done before the new link is set, so selecting the bitmap that is already held ends with the
    // link in place.
    if (previous && previous->selectedInto == dc) previous->selectedInto = nullptr;
    dc->bitmap = b;
    if (!b->stock) b->selectedInto = dc;
    return previous;
  }
  if (o->kind == Kind::Brush) {
    Brush* previous = dc->brush;
    dc->brush = static_cast<Brush*>(o);
    return previous;
  }
  return nullptr;
}

BOOL DeleteObject(HGDIOBJ object) {
  Guard guard;
  GdiObject* o = FindObject(object);
  if (!o) return FALSE;
  // Must come before the frees below: stock brushes sit in a static array, and the stock pixel
  // came from new[], not from aligned_alloc.
  if (o->stock) return TRUE;
  if (o->kind == Kind::Bitmap) {
    Bitmap* b = static_cast<Bitmap*>(o);
    if (b->selectedInto) return FALSE;  // still selected into a DC
    std::free(b->bits);
    Live().erase(b);
    delete b;
    return TRUE;
  }
  Live().erase(o);
  delete static_cast<Brush*>(o);
  return TRUE;
}

HGDIOBJ GetStockObject(int index) {
  Guard guard;
  return StockBrush(index);
}

BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX,
            int sourceY, DWORD rop) {
  if (rop != SRCCOPY) return FALSE;
  Guard guard;
  DcPixels to, from;
  if (!TargetOf(FindDC(destination), &to) || !TargetOf(FindDC(source), &from)) return FALSE;
  // Clip once against both pictures, so the copy loop never tests coordinates.
  if (x < 0) {
    sourceX -= x;
    width += x;
    x = 0;
  }
  if (y < 0) {
    sourceY -= y;
    height += y;
    y = 0;
  }
  // Runs after the destination clip, which may have raised sourceX, and can only raise x, so x
  // stays at 0 or above. With x = -3, sourceX = -5 and width = 10, the first clip gives 0, -2 and
  // 7, and this one gives 2, 0 and 5.
  if (sourceX < 0) {
    x -= sourceX;
    width += sourceX;
    sourceX = 0;
  }
  if (sourceY < 0) {
    y -= sourceY;
    height += sourceY;
    sourceY = 0;
  }
  width = std::min({width, to.width - x, from.width - sourceX});
  height = std::min({height, to.height - y, from.height - sourceY});
  // A copy that is clipped away entirely still succeeds.
  if (width <= 0 || height <= 0) return TRUE;
  for (int row = 0; row < height; ++row)
    std::memcpy(to.Row(y + row) + x, from.Row(sourceY + row) + sourceX, size_t(width) * 4);
  if (to.window) MarkDirty(to.window, x, y, x + width, y + height);
  return TRUE;
}

BOOL StretchBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX,
                int sourceY, int sourceWidth, int sourceHeight, DWORD rop) {
  if (rop != SRCCOPY || width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0)
    return FALSE;
  Guard guard;
  DcPixels to, from;
  if (!TargetOf(FindDC(destination), &to) || !TargetOf(FindDC(source), &from)) return FALSE;
  // Destination pixel (x + i, y + j) takes the source pixel under its centre. The maps are
  // made once, clipped to both pictures (-1: outside the source), so the copy loop never
  // tests a coordinate against a picture. 64-bit: no extent can overflow them.
  const auto under = [](int64_t start, int64_t i, int64_t sourceExtent, int64_t extent) {
    // Doubling both sides keeps the half-pixel centre in integers. Stretching 2 pixels to 4 reads
    // 0, 0, 1, 1; shrinking 4 to 2 reads 1 and 3. The index i is never negative here, so the
    // division rounds down.
    return start + (2 * i + 1) * sourceExtent / (2 * extent);
  };
  const int left = std::max(x, 0), top = std::max(y, 0);
  const int right = int(std::min<int64_t>(int64_t(x) + width, to.width));
  const int bottom = int(std::min<int64_t>(int64_t(y) + height, to.height));
  if (left >= right || top >= bottom) return TRUE;
  std::vector<int> columns(size_t(right - left));
  for (int dx = left; dx < right; ++dx) {
    const int64_t sx = under(sourceX, dx - int64_t(x), sourceWidth, width);
    columns[size_t(dx - left)] = sx >= 0 && sx < from.width ? int(sx) : -1;
  }
  for (int dy = top; dy < bottom; ++dy) {
    const int64_t sy = under(sourceY, dy - int64_t(y), sourceHeight, height);
    // Destination rows and columns that map outside the source keep their old pixels.
    if (sy < 0 || sy >= from.height) continue;
    const uint32_t* in = from.Row(int(sy));
    uint32_t* out = to.Row(dy) + left;
    for (size_t c = 0; c < columns.size(); ++c)
      if (columns[c] >= 0) out[c] = in[columns[c]];
  }
  if (to.window) MarkDirty(to.window, left, top, right, bottom);
  return TRUE;
}

int SetStretchBltMode(HDC handle, int mode) {
  Guard guard;
  DeviceContext* dc = FindDC(handle);
  // 0 can mean failure because the valid modes start at 1.
  if (!dc || mode < BLACKONWHITE || mode > HALFTONE) return 0;
  const int previous = dc->stretchMode;
  dc->stretchMode = mode;
  return previous;
}

int FillRect(HDC handle, const RECT* rect, HBRUSH brush) {
  if (!rect) return 0;
  Guard guard;
  DcPixels to;
  uint32_t colour;
  if (!TargetOf(FindDC(handle), &to)) return 0;
  // An unusable or hollow brush paints nothing yet counts as success; only a null rectangle or a
  // DC without pixels returns 0.
  if (!BrushColour(brush, &colour)) return 1;
  const int left = std::max<int>(rect->left, 0), top = std::max<int>(rect->top, 0);
  const int right = std::min<int>(rect->right, to.width),
            bottom = std::min<int>(rect->bottom, to.height);
  // Right and bottom are exclusive, so an empty or inverted rectangle paints nothing.
  if (left >= right || top >= bottom) return 1;
  for (int yy = top; yy < bottom; ++yy) std::fill(to.Row(yy) + left, to.Row(yy) + right, colour);
  if (to.window) MarkDirty(to.window, left, top, right, bottom);
  return 1;
}

COLORREF SetBkColor(HDC handle, COLORREF colour) {
  Guard guard;
  DeviceContext* dc = FindDC(handle);
  if (!dc) return CLR_INVALID;
  const COLORREF previous = dc->backgroundColour;
  dc->backgroundColour = colour;
  return previous;
}

COLORREF SetTextColor(HDC handle, COLORREF colour) {
  Guard guard;
  DeviceContext* dc = FindDC(handle);
  if (!dc) return CLR_INVALID;
  const COLORREF previous = dc->textColour;
  dc->textColour = colour;
  return previous;
}

UINT SetTextAlign(HDC handle, UINT align) {
  Guard guard;
  DeviceContext* dc = FindDC(handle);
  // 0 is a valid alignment (left and top), so failure needs another value.
  if (!dc) return 0xFFFFFFFFu;
  const UINT previous = dc->textAlign;
  dc->textAlign = align;
  return previous;
}
