// The handle table (the rules for handles and their objects are in handles.h), and the
// calls every kind shares: WaitForSingleObject and CloseHandle.
#include "compat/win32/handles.h"

#include <mutex>
#include <new>
#include <unordered_map>

namespace compat {
namespace {

// Handle values are multiples of four counted up from four, as Windows gives them, and
// never given twice: a closed handle stays unknown instead of naming a later object.
std::mutex tableLock;
std::unordered_map<uintptr_t, HandleObject*>* table = nullptr;  // under tableLock
uintptr_t lastValue = 0;                                        // under tableLock

HandleObject* Find(HANDLE handle) {
  if (!table) return nullptr;
  auto found = table->find(reinterpret_cast<uintptr_t>(handle));
  return found == table->end() ? nullptr : found->second;
}

}  // namespace

DWORD HandleObject::Wait(DWORD) {
  SetLastError(ERROR_INVALID_HANDLE);
  return WAIT_FAILED;
}

void Release(HandleObject* object) {
  if (object->references_.fetch_sub(1, std::memory_order_acq_rel) == 1) object->Destroy();
}

HANDLE OpenHandle(HandleObject* object) {
  uintptr_t value = 0;
  try {
    std::lock_guard<std::mutex> hold(tableLock);
    // Never destroyed: a thread may look a handle up while the program ends.
    if (!table) table = new std::unordered_map<uintptr_t, HandleObject*>;
    value = lastValue + 4;
    table->emplace(value, object);
    lastValue = value;
  } catch (const std::bad_alloc&) {
    Release(object);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return reinterpret_cast<HANDLE>(value);
}

HandleObject* AcquireAny(HANDLE handle) {
  {
    std::lock_guard<std::mutex> hold(tableLock);
    if (HandleObject* object = Find(handle)) {
      object->AddReference();  // the handle's own reference keeps it alive until here
      return object;
    }
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

HandleObject* Acquire(HANDLE handle, HandleKind kind) {
  {
    std::lock_guard<std::mutex> hold(tableLock);
    HandleObject* object = Find(handle);
    if (object && object->Kind() == kind) {
      object->AddReference();
      return object;
    }
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

}  // namespace compat

using namespace compat;

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  HandleObject* object = AcquireAny(handle);
  if (!object) return WAIT_FAILED;
  const DWORD result = object->Wait(milliseconds);
  Release(object);
  return result;
}

BOOL CloseHandle(HANDLE handle) {
  HandleObject* object = nullptr;
  {
    std::lock_guard<std::mutex> hold(tableLock);
    object = Find(handle);
    if (object) table->erase(reinterpret_cast<uintptr_t>(handle));
  }
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Out of the table nobody can take a new reference: with only the handle's left, this
  // close is the object's last use.
  const BOOL result = object->OnlyReference() ? object->LastClose() : TRUE;
  Release(object);
  return result;
}
