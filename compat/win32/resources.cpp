// Resource lookup over the table compiled into the executable, global memory blocks and
// the memory stream over them.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include <windows.h>

#include "compat/win32/resource_table.h"

namespace {

// Finds resources by type and name in a table linked into the program, and hands out heap blocks
// that a stream can read and write. A found resource's handle is the address of its table entry,
// from which the loading and size calls read directly, so nothing is copied or released. Global
// blocks are separate: the pointer given out lies just past a header, and the size, free and
// stream calls step back to that header. The stream keeps its own position but shares the block's
// recorded size with GlobalSize.
const PlenwickResourceList* ResourceTable() {
  const PlenwickResourceList* list = &PlenwickResources;
  return list;
}

// Names compare as Windows compares them: text without regard to case (ASCII letters, as
// resource compilers store names upper-cased), integers by value; text never equals an
// integer.
bool KeyMatches(LPCWSTR wanted, const wchar_t* text, uint32_t id) {
  // This test must come before any dereference: an integer name is a small number stored in the
  // pointer itself, not an address.
  if (IS_INTRESOURCE(wanted)) return text == nullptr && uint32_t(ULONG_PTR(wanted)) == id;
  if (wanted[0] == L'#') {
    // "#123" names the integer resource 123.
    uint32_t value = 0;
    const wchar_t* p = wanted + 1;
    if (*p == 0) return false;
    for (; *p; ++p) {
      // The bound is tested before each multiplication, so value cannot overflow: "#70000" has
      // reached 7000 when its fifth digit comes, and is refused.
      if (*p < L'0' || *p > L'9' || value > 6553) return false;
      value = value * 10 + uint32_t(*p - L'0');
    }
    return text == nullptr && value == id;
  }
  if (text == nullptr) return false;
  for (;; ++wanted, ++text) {
    wchar_t a = *wanted, b = *text;
    if (a >= L'a' && a <= L'z') a = wchar_t(a - 32);
    if (b >= L'a' && b <= L'z') b = wchar_t(b - 32);
    if (a != b) return false;
    // Both characters are equal here, so a zero means both texts ended together; a mere prefix has
    // already failed the comparison above.
    if (a == 0) return true;
  }
}

// Global blocks carry their size in a header in front of the bytes.
struct GlobalHeader {
  uint64_t magic;
  size_t size;
};
constexpr uint64_t GlobalMagic = 0x4C424F4C47574C50ull;
// Rounded up to a multiple of 16, so the caller's bytes keep the alignment malloc gave the block:
// a 16-byte header gives (16 + 15) & ~15 = 16.
constexpr size_t HeaderBytes = (sizeof(GlobalHeader) + 15) & ~size_t(15);

GlobalHeader* HeaderOf(HGLOBAL memory) {
  if (!memory) return nullptr;
  GlobalHeader* header =
      reinterpret_cast<GlobalHeader*>(static_cast<unsigned char*>(memory) - HeaderBytes);
  return header->magic == GlobalMagic ? header : nullptr;
}

// Stream over a global block. Reads stop at the block's size; writes past the end grow
// the block only when the stream made it itself.
class GlobalStream final : public IStream {
 public:
  // The reference count starts at 1, which belongs to the creator; the private destructor leaves
  // Release as the way to destroy a stream.
  GlobalStream(HGLOBAL memory, bool deleteOnRelease, bool growable)
      : memory_(memory), deleteOnRelease_(deleteOnRelease), growable_(growable) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
    if (object) *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because the object may be gone by the time it is returned.
    ULONG left = --references_;
    if (left == 0) {
      if (deleteOnRelease_) GlobalFree(memory_);
      delete this;
    }
    return left;
  }

  HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG count, ULONG* done) override {
    size_t size = GlobalSize(memory_);
    // Seek may leave the position past the end, where the subtraction would wrap. With size 10 and
    // position 8, a read of 4 copies 2 bytes and returns S_FALSE.
    size_t available = position_ < size ? size - position_ : 0;
    size_t n = count < available ? count : available;
    if (n) std::memcpy(buffer, static_cast<unsigned char*>(memory_) + position_, n);
    position_ += n;
    if (done) *done = ULONG(n);
    return n == count ? S_OK : S_FALSE;
  }

  HRESULT STDMETHODCALLTYPE Write(const void* buffer, ULONG count, ULONG* done) override {
    if (done) *done = 0;
    size_t end = position_ + count;
    if (end > GlobalSize(memory_)) {
      ULARGE_INTEGER size;
      size.QuadPart = end;
      // Growing may move the block, so memory_ is read again for the copy below. On failure
      // nothing has been written and the position is unchanged.
      if (FAILED(SetSize(size))) return STG_E_MEDIUMFULL;
    }
    if (count) std::memcpy(static_cast<unsigned char*>(memory_) + position_, buffer, count);
    position_ = end;
    if (done) *done = count;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin,
                                 ULARGE_INTEGER* newPosition) override {
    int64_t base = origin == STREAM_SEEK_SET   ? 0
                   : origin == STREAM_SEEK_CUR ? int64_t(position_)
                   : origin == STREAM_SEEK_END ? int64_t(GlobalSize(memory_))
                                               : -1;
    if (base < 0) return STG_E_INVALIDFUNCTION;
    int64_t target = base + move.QuadPart;
    if (target < 0) return STG_E_INVALIDFUNCTION;
    position_ = size_t(target);
    if (newPosition) newPosition->QuadPart = uint64_t(target);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER newSize) override {
    GlobalHeader* header = HeaderOf(memory_);
    if (!header) return E_FAIL;
    if (newSize.QuadPart <= header->size) {
      // Shrinking only lowers the recorded size; the allocation and the stream's position stay as
      // they are.
      header->size = size_t(newSize.QuadPart);
      return S_OK;
    }
    if (!growable_ || newSize.QuadPart > (uint64_t(1) << 32)) return STG_E_MEDIUMFULL;
    void* grown = std::realloc(header, HeaderBytes + size_t(newSize.QuadPart));
    if (!grown) return STG_E_MEDIUMFULL;
    // The header moved with the bytes, magic included, so only the size and the stream's pointer
    // need updating.
    header = static_cast<GlobalHeader*>(grown);
    header->size = size_t(newSize.QuadPart);
    memory_ = static_cast<unsigned char*>(grown) + HeaderBytes;
    return S_OK;
  }

 private:
  ~GlobalStream() = default;
  std::atomic<ULONG> references_{1};
  HGLOBAL memory_;
  bool deleteOnRelease_;
  bool growable_;
  size_t position_ = 0;
};

}  // namespace

HRSRC WINAPI FindResourceW(HMODULE, LPCWSTR name, LPCWSTR type) {
  const PlenwickResourceList* list = ResourceTable();
  // The table is a weak symbol, so its address is null when the program has none.
  if (!list || !name || !type) return nullptr;
  for (uint32_t i = 0; i < list->count; ++i) {
    const PlenwickResourceEntry& e = list->entries[i];
    if (KeyMatches(type, e.type, e.typeId) && KeyMatches(name, e.name, e.nameId))
      return reinterpret_cast<HRSRC>(const_cast<PlenwickResourceEntry*>(&e));
  }
  return nullptr;
}

HGLOBAL WINAPI LoadResource(HMODULE, HRSRC resource) {
  if (!resource) return nullptr;
  const PlenwickResourceEntry* e = reinterpret_cast<const PlenwickResourceEntry*>(resource);
  return const_cast<unsigned char*>(e->data);
}

DWORD WINAPI SizeofResource(HMODULE, HRSRC resource) {
  if (!resource) return 0;
  return reinterpret_cast<const PlenwickResourceEntry*>(resource)->size;
}

LPVOID WINAPI LockResource(HGLOBAL resourceData) { return resourceData; }

HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
  if (bytes > (SIZE_T(1) << 32)) return nullptr;
  // An empty block still gets one byte after its header, while the header records the size asked
  // for, 0.
  void* block = std::malloc(HeaderBytes + (bytes ? bytes : 1));
  if (!block) return nullptr;
  GlobalHeader* header = static_cast<GlobalHeader*>(block);
  header->magic = GlobalMagic;
  header->size = bytes;
  unsigned char* memory = static_cast<unsigned char*>(block) + HeaderBytes;
  if (flags & GMEM_ZEROINIT) std::memset(memory, 0, bytes);
  return memory;
}

// Blocks are plain heap memory, so the handle is already the address; no lock count is kept.
LPVOID WINAPI GlobalLock(HGLOBAL memory) { return HeaderOf(memory) ? memory : nullptr; }
BOOL WINAPI GlobalUnlock(HGLOBAL) { return FALSE; }

SIZE_T WINAPI GlobalSize(HGLOBAL memory) {
  GlobalHeader* header = HeaderOf(memory);
  return header ? header->size : 0;
}

HGLOBAL WINAPI GlobalFree(HGLOBAL memory) {
  GlobalHeader* header = HeaderOf(memory);
  if (!header) return memory;  // not a block of ours: the failure result
  header->magic = 0;
  std::free(header);
  return nullptr;
}

HRESULT WINAPI CreateStreamOnHGlobal(HGLOBAL memory, BOOL deleteOnRelease, LPSTREAM* stream) {
  if (!stream) return E_INVALIDARG;
  *stream = nullptr;
  bool own = memory == nullptr;
  if (own) memory = GlobalAlloc(GMEM_MOVEABLE, 0);
  if (!memory || !HeaderOf(memory)) return own ? E_OUTOFMEMORY : E_INVALIDARG;
  // Only a block made here may grow, since growing can move it and would leave a caller's handle
  // pointing at freed memory. It is also freed with the stream whatever deleteOnRelease says, as
  // nobody else was given its handle.
  GlobalStream* made = new (std::nothrow) GlobalStream(memory, deleteOnRelease || own, own);
  if (!made) {
    // A caller's block is left alone on failure and stays the caller's to free.
    if (own) GlobalFree(memory);
    return E_OUTOFMEMORY;
  }
  *stream = made;
  return S_OK;
}
