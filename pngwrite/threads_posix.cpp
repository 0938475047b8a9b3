// The pool's threads and waits on pthreads.
#include <pthread.h>

#include <new>

#include "pngwrite/threads.h"

namespace pngwrite {

// Keeps each lock and event in a heap block behind an opaque handle, which stays null when setup
// fails. Callers check Ready() first, since Enter, Leave, Set and Wait use the handle unchecked. A
// new thread receives its function and argument in a heap block that it frees itself.
Lock::Lock() : handle_(nullptr) {
  pthread_mutex_t* mutex = new (std::nothrow) pthread_mutex_t;
  if (mutex && pthread_mutex_init(mutex, nullptr) == 0)
    handle_ = mutex;
  else
    delete mutex;
}
Lock::~Lock() {
  if (!handle_) return;
  pthread_mutex_destroy(static_cast<pthread_mutex_t*>(handle_));
  delete static_cast<pthread_mutex_t*>(handle_);
}
void Lock::Enter() { pthread_mutex_lock(static_cast<pthread_mutex_t*>(handle_)); }
void Lock::Leave() { pthread_mutex_unlock(static_cast<pthread_mutex_t*>(handle_)); }

namespace {

struct EventState {
  pthread_mutex_t mutex;
  pthread_cond_t cond;
  bool set = false;
};

}  // namespace

Event::Event() : handle_(nullptr) {
  EventState* state = new (std::nothrow) EventState;
  if (!state) return;
  if (pthread_mutex_init(&state->mutex, nullptr) != 0) {
    delete state;
    return;
  }
  if (pthread_cond_init(&state->cond, nullptr) != 0) {
    pthread_mutex_destroy(&state->mutex);
    delete state;
    return;
  }
  // Stored only once both parts are initialised, so a non-null handle tells the destructor to
  // destroy both.
  handle_ = state;
}
Event::~Event() {
  EventState* state = static_cast<EventState*>(handle_);
  if (!state) return;
  pthread_cond_destroy(&state->cond);
  pthread_mutex_destroy(&state->mutex);
  delete state;
}
void Event::Set() {
  EventState* state = static_cast<EventState*>(handle_);
  pthread_mutex_lock(&state->mutex);
  // Remembers a Set that precedes any Wait; two Sets still leave one true, so one Wait passes and
  // the next blocks.
  state->set = true;
  pthread_cond_signal(&state->cond);
  pthread_mutex_unlock(&state->mutex);
}
void Event::Wait() {
  EventState* state = static_cast<EventState*>(handle_);
  pthread_mutex_lock(&state->mutex);
  while (!state->set) pthread_cond_wait(&state->cond, &state->mutex);
  // Cleared before the mutex is released, so one Set cannot let two waiters through.
  state->set = false;
  pthread_mutex_unlock(&state->mutex);
}

namespace {

struct Start {
  void (*main)(void*);
  void* argument;
};

void* ThreadMain(void* parameter) {
  // Copied so the block can be freed before main runs, however long it takes.
  const Start start = *static_cast<Start*>(parameter);
  delete static_cast<Start*>(parameter);
  start.main(start.argument);
  return nullptr;
}

}  // namespace

bool StartDetachedThread(void (*main)(void*), void* argument) {
  Start* start = new (std::nothrow) Start{main, argument};
  if (!start) return false;
  pthread_t thread;
  if (pthread_create(&thread, nullptr, ThreadMain, start) != 0) {
    // No thread started to take ownership, so the block is freed here.
    delete start;
    return false;
  }
  pthread_detach(thread);
  return true;
}

}  // namespace pngwrite
