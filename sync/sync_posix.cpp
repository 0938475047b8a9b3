// The primitives on pthreads.
#include <errno.h>
#include <pthread.h>
#include <time.h>

#include <atomic>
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
  // Timed waits count on the monotonic clock, so a change of the wall clock moves none.
  pthread_condattr_t attributes;
  bool made = pthread_condattr_init(&attributes) == 0;
  if (made) {
    made = pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC) == 0 &&
           pthread_cond_init(&state->cond, &attributes) == 0;
    pthread_condattr_destroy(&attributes);
  }
  if (!made) {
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
bool Event::WaitFor(unsigned milliseconds) {
  EventState* state = EventIn(state_);
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += time_t(milliseconds / 1000);
  deadline.tv_nsec += long(milliseconds % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    ++deadline.tv_sec;
    deadline.tv_nsec -= 1000000000L;
  }
  pthread_mutex_lock(&state->mutex);
  while (!state->set) {
    if (pthread_cond_timedwait(&state->cond, &state->mutex, &deadline) == ETIMEDOUT) break;
  }
  const bool set = state->set;
  state->set = false;
  pthread_mutex_unlock(&state->mutex);
  return set;
}

namespace {

// What a started thread and its record share: its function, and the end of that function as
// an event. The thread is detached the moment it starts, so one whose record is never joined
// (a pipeline whose destructor never runs, at the end of the process) is no thread left to
// reap; a Join waits for the event instead. Whichever of the two lets go last frees it.
struct Launch {
  void (*main)(void*) = nullptr;
  void* argument = nullptr;
  Event ended;
  std::atomic<int> holders{2};
};

void LetGo(Launch* launch) {
  if (launch->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete launch;
}

void* ThreadMain(void* parameter) {
  Launch* launch = static_cast<Launch*>(parameter);
  launch->main(launch->argument);
  launch->ended.Set();
  LetGo(launch);
  return nullptr;
}

Launch* LaunchIn(const unsigned char* handle) {
  Launch* launch;
  std::memcpy(&launch, handle, sizeof launch);
  return launch;
}

}  // namespace

Thread::~Thread() { Detach(); }

bool Thread::Start(void (*main)(void*), void* argument) {
  static_assert(sizeof(Launch*) <= sizeof handle_);
  if (started_) return false;
  Launch* launch = new (std::nothrow) Launch;
  if (!launch) return false;
  launch->main = main;
  launch->argument = argument;
  pthread_t thread;
  if (!launch->ended.Ready() || pthread_create(&thread, nullptr, ThreadMain, launch) != 0) {
    delete launch;
    return false;
  }
  pthread_detach(thread);
  std::memcpy(handle_, &launch, sizeof launch);
  started_ = true;
  return true;
}

void Thread::Join() {
  if (!started_) return;
  Launch* launch = LaunchIn(handle_);
  launch->ended.Wait();
  LetGo(launch);
  started_ = false;
}

void Thread::Detach() {
  if (!started_) return;
  LetGo(LaunchIn(handle_));
  started_ = false;
}

}  // namespace Sync
