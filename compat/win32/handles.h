// The handle table: every kernel object a handle names (a file, an event, a thread) is
// listed here under its kind, so a call finds a handle by its kind in one look-up and
// refuses what the table does not hold as Windows does (ERROR_INVALID_HANDLE).
//
// Handles and object lifetime
// ---------------------------
// An object counts its references: the handle's own, and one for each call that uses the
// object (Acquire ... Release), so a wait or a transfer that runs while another thread closes
// the handle keeps using a live object, as Windows keeps an object while a wait holds it.
// Kinds may hold references of their own (a thread's record one for the running thread).
// The table's lock (handles.cpp) guards only the table: it is taken for a look-up, an
// insertion or a removal, and nothing else is called while it is held. The last Release
// calls the object's Destroy, on whichever thread gave the reference back, never with the
// window system's lock held.
#pragma once
#include <atomic>
#include <cstdint>

#include "windows.h"

namespace compat {

enum class HandleKind : uint8_t { File, Event, Thread };

class HandleObject {
 public:
  explicit HandleObject(HandleKind kind) : kind_(kind) {}
  HandleObject(const HandleObject&) = delete;
  HandleObject& operator=(const HandleObject&) = delete;
  HandleKind Kind() const { return kind_; }
  // Starts at one reference (the handle's, or the running thread's for a record no
  // handle names).
  void AddReference() { references_.fetch_add(1, std::memory_order_relaxed); }
  bool OnlyReference() const { return references_.load(std::memory_order_acquire) == 1; }
  friend void Release(HandleObject* object);

  // WaitForSingleObject on this object: WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED (with
  // the last error set). Objects nobody can wait for refuse the handle.
  virtual DWORD Wait(DWORD milliseconds);
  // CloseHandle's result once the handle is gone and no call uses the object any more
  // (a file's close); TRUE for kinds with nothing to report.
  virtual BOOL LastClose() { return TRUE; }

 protected:
  virtual ~HandleObject() = default;
  // At the last Release: frees the object (a kind may first take it out of lists of its
  // own).
  virtual void Destroy() { delete this; }

 private:
  const HandleKind kind_;
  std::atomic<int32_t> references_{1};
};

// Gives back one reference; the last one destroys the object.
void Release(HandleObject* object);

// Lists object under a new handle (taking over its first reference); null when the table
// has no room (ERROR_NOT_ENOUGH_MEMORY set, the object destroyed).
HANDLE OpenHandle(HandleObject* object);

// The object a handle of that kind names, with a reference for the caller to Release;
// null with ERROR_INVALID_HANDLE set for a handle the table does not hold under that kind.
HandleObject* Acquire(HANDLE handle, HandleKind kind);
// The same for a handle of any kind.
HandleObject* AcquireAny(HANDLE handle);
template <typename T>
T* AcquireAs(HANDLE handle) {
  return static_cast<T*>(Acquire(handle, T::Kind_));
}

// Holds the reference Acquire gave for as long as it lives.
template <typename T>
class Held {
 public:
  explicit Held(HANDLE handle) : object_(AcquireAs<T>(handle)) {}
  ~Held() {
    if (object_) Release(object_);
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  T* operator->() const { return object_; }
  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_;
};

}  // namespace compat
