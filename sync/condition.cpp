// The condition, from one event a waiter: the same on every system, since Windows XP has no
// condition variable and a stop point must sleep on an event it can wait for beside the
// close request (rules in sync.h).
#include "sync/sync.h"

namespace Sync {

void Condition::Wait(Mutex& mutex, Waiter& self) {
  self.next_ = nullptr;
  self.queued_ = true;
  if (last_)
    last_->next_ = &self;
  else
    first_ = &self;
  last_ = &self;
  mutex.Unlock();
  self.Sleep();
  mutex.Lock();
  // A sleep that ended without a wake must not leave its waiter queued: queued again by the
  // next Wait, it would be on the queue twice.
  if (self.queued_) Remove(&self);
  self.Resumed();
}

void Condition::WakeOne() {
  Waiter* waiter = first_;
  if (!waiter) return;
  first_ = waiter->next_;
  if (!first_) last_ = nullptr;
  waiter->queued_ = false;
  waiter->Wake();
}

void Condition::WakeAll() {
  Waiter* waiter = first_;
  first_ = last_ = nullptr;
  while (waiter) {
    Waiter* next = waiter->next_;  // read first: from its wake on the record is its thread's
    waiter->queued_ = false;
    waiter->Wake();
    waiter = next;
  }
}

void Condition::Remove(Waiter* waiter) {
  Waiter* before = nullptr;
  for (Waiter* at = first_; at; before = at, at = at->next_) {
    if (at != waiter) continue;
    (before ? before->next_ : first_) = at->next_;
    if (last_ == at) last_ = before;
    break;
  }
  waiter->queued_ = false;
}

}  // namespace Sync
