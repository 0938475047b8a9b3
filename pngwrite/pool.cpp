// The writer's helper threads.
//
// Cross-thread rules. One pool per process, made on first use and never destroyed; its
// helpers are detached and wait for work for the rest of the process. Everything below
// marked "pool" is guarded by Pool::lock (with the queues of its two conditions, whose
// rules are sync/sync.h's); nothing else is shared across threads except:
//   - Job::next, atomic: the next stripe nobody has claimed; whoever takes a number below
//     the count owns that stripe and alone writes its Stripe entry, without the lock.
//   - The caller reads the Stripe entries only after Job::done (pool) reached the count:
//     every writer counted its stripe under the lock after writing, so the lock orders
//     the writes before the read.
// An encode claims stripes of its own picture on the calling thread and lets helpers join
// only while fewer than its thread count encode, callers included (Pool::busy): with as
// many callers as processors the helpers stay idle, with one caller they all help it. A
// caller waits only for stripes helpers already run, and helpers never wait while they
// hold a stripe: a stripe kept for walking with the next (Pending) is finished before its
// thread waits or turns to another job. So encodes from any number of threads at once
// cannot deadlock. Helpers keep one stripe of rows and a compressor each between jobs,
// callers for their call. A thread stopped by TerminateThread inside an encode may leave
// the lock held or stripes claimed: the process must be ending then, and nothing may
// encode after it.
#include "pngwrite/pool.h"

#include <atomic>
#include <new>

namespace pngwrite {

class Pool {
 public:
  Sync::Mutex lock;
  Sync::Condition work;      // helpers: a job may have stripes for them
  Sync::Condition finished;  // callers: a job's last helper stripe is done
  Job* jobs = nullptr;       // pool: jobs that take help, newest first
  int limit = 1;             // pool: the thread count of the latest encode
  int busy = 0;              // pool: threads running stripes, callers included
  int helpers = 0;           // pool: helper threads started
};

namespace {

std::atomic<Pool*> shared{nullptr};

struct Helper {
  Pool* pool;
  int index;
  Sync::EventWaiter waiter;
};

Job* JobWithStripes(Pool* pool) {
  for (Job* job = pool->jobs; job; job = job->link)
    if (job->next.load(std::memory_order_relaxed) < job->count) return job;
  return nullptr;
}

void HelperMain(void* parameter) {
  Helper* helper = static_cast<Helper*>(parameter);
  Pool* pool = helper->pool;
  const int index = helper->index;
  Scratch scratch;
  Pending pending;
  pool->lock.Lock();
  for (;;) {
    Job* job = index < pool->limit - 1 && pool->busy < pool->limit ? JobWithStripes(pool) : nullptr;
    if (pending.job && pending.job != job) {
      // Its pair will not come from this job: finish it before anything else.
      Job* owner = pending.job;
      ++pool->busy;
      pool->lock.Unlock();
      size_t finished = EndPending(&pending);
      pool->lock.Lock();
      --pool->busy;
      if ((owner->done += finished) == owner->count) pool->finished.WakeAll();
      continue;
    }
    if (!job) {
      pool->work.Wait(pool->lock, helper->waiter);
      continue;
    }
    size_t stripe = job->next.fetch_add(1);
    if (stripe >= job->count) continue;
    ++pool->busy;
    pool->lock.Unlock();
    size_t finished = RunStripe(job, stripe, &scratch, &pending);
    pool->lock.Lock();
    --pool->busy;
    if ((job->done += finished) == job->count) pool->finished.WakeAll();
  }
}

}  // namespace

Pool* SharedPool() {
  Pool* pool = shared.load(std::memory_order_acquire);
  if (pool) return pool;
  Pool* made = new (std::nothrow) Pool;
  if (!made) return nullptr;
  // Two first callers at once: one pool wins, the other is dropped before anyone used it.
  if (!shared.compare_exchange_strong(pool, made, std::memory_order_acq_rel)) {
    delete made;
    return pool;
  }
  return made;
}

void Offer(Pool* pool, Job* job, int threads) {
  pool->lock.Lock();
  pool->limit = threads;
  while (pool->helpers < threads - 1) {
    Helper* helper = new (std::nothrow) Helper{pool, pool->helpers, {}};
    Sync::Thread thread;
    if (!helper || !helper->waiter.Ready() || !thread.Start(HelperMain, helper)) {
      delete helper;
      break;  // no more threads: the ones there are will do
    }
    thread.Detach();
    ++pool->helpers;
  }
  ++pool->busy;
  job->link = pool->jobs;
  pool->jobs = job;
  pool->work.WakeAll();
  pool->lock.Unlock();
}

void Withdraw(Pool* pool, Job* job, size_t callerStripes, Sync::EventWaiter* self) {
  pool->lock.Lock();
  --pool->busy;
  for (Job** at = &pool->jobs; *at; at = &(*at)->link) {
    if (*at == job) {
      *at = job->link;
      break;
    }
  }
  if (pool->jobs) pool->work.WakeAll();  // a helper held back by busy may start now
  job->done += callerStripes;
  while (job->done != job->count) pool->finished.Wait(pool->lock, *self);
  pool->lock.Unlock();
}

}  // namespace pngwrite
