// The primitives on pthreads.
#include <pthread.h>

#include <cstring>
#include <new>

#include "sync/sync.h"

namespace Sync {

namespace {

struct EventState {
  pthread_mutex_t mutex;
  pthread_cond_t cond;
  bool set;
};

pthread_mutex_t* MutexIn(unsigned char* state) {
  return std::launder(reinterpret_cast<pthread_mutex_t*>(state));
}
EventState* EventIn(unsigned char* state) {
  return std::launder(reinterpret_cast<EventState*>(state));
}

}  // namespace

Mutex::Mutex() {
  static_assert(sizeof(pthread_mutex_t) <= sizeof state_ && alignof(pthread_mutex_t) <= 8);
  // A mutex of the default kind cannot fail to be made on the systems we build for.
  pthread_mutex_init(new (state_) pthread_mutex_t, nullptr);
}
Mutex::~Mutex() { pthread_mutex_destroy(MutexIn(state_)); }
void Mutex::Lock() { pthread_mutex_lock(MutexIn(state_)); }
void Mutex::Unlock() { pthread_mutex_unlock(MutexIn(state_)); }

Event::Event() {
  static_assert(sizeof(EventState) <= sizeof state_ && alignof(EventState) <= 8);
  EventState* state = new (state_) EventState;
  state->set = false;
  if (pthread_mutex_init(&state->mutex, nullptr) != 0) return;
  if (pthread_cond_init(&state->cond, nullptr) != 0) {
    pthread_mutex_destroy(&state->mutex);
    return;
  }
  ready_ = true;
}
Event::~Event() {
  if (!ready_) return;
  EventState* state = EventIn(state_);
  pthread_cond_destroy(&state->cond);
  pthread_mutex_destroy(&state->mutex);
}
void Event::Set() {
  EventState* state = EventIn(state_);
  pthread_mutex_lock(&state->mutex);
  state->set = true;
  pthread_cond_signal(&state->cond);
  pthread_mutex_unlock(&state->mutex);
}
void Event::Wait() {
  EventState* state = EventIn(state_);
  pthread_mutex_lock(&state->mutex);
  while (!state->set) pthread_cond_wait(&state->cond, &state->mutex);
  state->set = false;
  pthread_mutex_unlock(&state->mutex);
}

namespace {

struct Launch {
  void (*main)(void*);
  void* argument;
};

void* ThreadMain(void* parameter) {
  const Launch launch = *static_cast<Launch*>(parameter);
  delete static_cast<Launch*>(parameter);
  launch.main(launch.argument);
  return nullptr;
}

pthread_t HandleIn(const unsigned char* handle) {
  pthread_t thread;
  std::memcpy(&thread, handle, sizeof thread);
  return thread;
}

}  // namespace

Thread::~Thread() { Detach(); }

bool Thread::Start(void (*main)(void*), void* argument) {
  static_assert(sizeof(pthread_t) <= sizeof handle_);
  if (started_) return false;
  Launch* launch = new (std::nothrow) Launch{main, argument};
  if (!launch) return false;
  pthread_t thread;
  if (pthread_create(&thread, nullptr, ThreadMain, launch) != 0) {
    delete launch;
    return false;
  }
  std::memcpy(handle_, &thread, sizeof thread);
  started_ = true;
  return true;
}

void Thread::Join() {
  if (!started_) return;
  pthread_join(HandleIn(handle_), nullptr);
  started_ = false;
}

void Thread::Detach() {
  if (!started_) return;
  pthread_detach(HandleIn(handle_));
  started_ = false;
}

}  // namespace Sync
