// The wait primitives on every system (this program runs as a Windows program under Wine
// too, inside the PNG writer's): the condition's queue by its rules, on one thread with
// waiters whose sleep throws or ends early, then every primitive under many threads, where
// a lost wake hangs the test and a race shows under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "sync/sync.h"

namespace {

// A waiter whose sleep ends at once: by a throw, as a stop point's does when a close comes
// (the waiter stays queued, the mutex unlocked), or by returning early. It records its
// wakes in order in woken.
struct Stopped {};
class ScriptedWaiter final : public Sync::Waiter {
 public:
  enum class Sleeping { Throws, ReturnsEarly };
  ScriptedWaiter(Sleeping how, int name, std::vector<int>* woken)
      : how_(how), name_(name), woken_(woken) {}
  // Called from Wake, as if the woken thread went on at once and waited elsewhere.
  void (*onWake)(ScriptedWaiter*) = nullptr;

 private:
  void Sleep() override {
    if (how_ == Sleeping::Throws) throw Stopped{};
  }
  void Wake() override {
    woken_->push_back(name_);
    if (onWake) onWake(this);
  }

  Sleeping how_;
  int name_;
  std::vector<int>* woken_;
};

// Queues self with a sleep that throws: returns with the mutex unlocked, self queued.
void QueueStopped(Sync::Condition& condition, Sync::Mutex& mutex, ScriptedWaiter& self) {
  mutex.Lock();
  EXPECT_THROW(condition.Wait(mutex, self), Stopped);
}

TEST(Condition, WakesInArrivalOrderEachQueueingOnce) {
  Sync::Mutex mutex;
  Sync::Condition condition;
  std::vector<int> woken;
  ScriptedWaiter a(ScriptedWaiter::Sleeping::Throws, 1, &woken);
  ScriptedWaiter b(ScriptedWaiter::Sleeping::Throws, 2, &woken);
  ScriptedWaiter c(ScriptedWaiter::Sleeping::Throws, 3, &woken);
  for (ScriptedWaiter* w : {&a, &b, &c}) QueueStopped(condition, mutex, *w);
  Sync::Hold hold(mutex);
  condition.WakeOne();
  EXPECT_EQ(woken, (std::vector<int>{1}));
  condition.WakeAll();
  EXPECT_EQ(woken, (std::vector<int>{1, 2, 3}));
  condition.WakeAll();
  condition.WakeOne();
  EXPECT_EQ(woken, (std::vector<int>{1, 2, 3}));
}

// A sleep that ends without a wake leaves the queue as it was; queued again, a waiter
// still on the queue would be on it twice (woken twice, or the queue a circle).
TEST(Condition, SleepEndingEarlyLeavesTheQueue) {
  Sync::Mutex mutex;
  Sync::Condition condition;
  std::vector<int> woken;
  ScriptedWaiter early(ScriptedWaiter::Sleeping::ReturnsEarly, 1, &woken);
  ScriptedWaiter before(ScriptedWaiter::Sleeping::Throws, 2, &woken);
  ScriptedWaiter after(ScriptedWaiter::Sleeping::Throws, 3, &woken);
  QueueStopped(condition, mutex, before);
  mutex.Lock();
  condition.Wait(mutex, early);
  condition.Wait(mutex, early);
  mutex.Unlock();
  QueueStopped(condition, mutex, after);
  Sync::Hold hold(mutex);
  condition.WakeOne();
  condition.WakeOne();
  condition.WakeOne();
  EXPECT_EQ(woken, (std::vector<int>{2, 3}));
}

// A waiter that ends its wait for a reason of its own throws from Resumed, as a stop point's
// does on a close: Wait unwinds with the mutex held again (a Hold guards it) and the waiter
// off the queue, so it may go with the unwinding. Left queued, the wake after it would reach
// freed memory.
TEST(Condition, AWaitEndedFromResumedLeavesTheQueue) {
  class Resuming final : public Sync::Waiter {
    void Sleep() override {}
    void Wake() override { ADD_FAILURE() << "a waiter off the queue was woken"; }
    void Resumed() override { throw Stopped{}; }
  };
  Sync::Mutex mutex;
  Sync::Condition condition;
  std::vector<int> woken;
  for (int round = 0; round < 2; ++round) {
    auto waiter = std::make_unique<Resuming>();
    Sync::Hold hold(mutex);
    EXPECT_THROW(condition.Wait(mutex, *waiter), Stopped);
  }
  ScriptedWaiter queued(ScriptedWaiter::Sleeping::Throws, 7, &woken);
  QueueStopped(condition, mutex, queued);
  Sync::Hold hold(mutex);
  condition.WakeAll();
  EXPECT_EQ(woken, (std::vector<int>{7}));
}

// From its wake on a waiter's record is its thread's: one that goes straight on to another
// wait must not cut the rest of the queue off the wake.
Sync::Mutex* reuseMutex = nullptr;
Sync::Condition* reuseElsewhere = nullptr;
TEST(Condition, WakeAllReachesEveryWaiterWhenAWokenOneWaitsAgainAtOnce) {
  Sync::Mutex mutex;
  Sync::Condition condition, elsewhere;
  reuseMutex = &mutex;
  reuseElsewhere = &elsewhere;
  std::vector<int> woken;
  ScriptedWaiter w[3] = {{ScriptedWaiter::Sleeping::Throws, 1, &woken},
                         {ScriptedWaiter::Sleeping::Throws, 2, &woken},
                         {ScriptedWaiter::Sleeping::Throws, 3, &woken}};
  for (ScriptedWaiter& waiter : w) {
    waiter.onWake = [](ScriptedWaiter* self) {
      self->onWake = nullptr;
      try {
        reuseElsewhere->Wait(*reuseMutex, *self);
      } catch (Stopped) {
        reuseMutex->Lock();  // the waker still holds it, as far as it knows
      }
    };
    QueueStopped(condition, mutex, waiter);
  }
  Sync::Hold hold(mutex);
  condition.WakeAll();
  EXPECT_EQ(woken, (std::vector<int>{1, 2, 3}));
  elsewhere.WakeAll();  // each woken one had queued itself there
  EXPECT_EQ(woken, (std::vector<int>{1, 2, 3, 1, 2, 3}));
}

// Tickets handed from one producer to several consumers through one mutex and two
// conditions, every round: a wake lost or given to the wrong thread hangs the test.
TEST(Condition, HandsEveryTicketOverAcrossThreads) {
  constexpr int Consumers = 4, Tickets = 20000;
  struct Shared {
    Sync::Mutex mutex;
    Sync::Condition filled, emptied;
    int waiting = 0;    // mutex: tickets put out, not yet taken (at most one)
    int handed = 0;     // mutex
    int taken = 0;      // mutex
    bool over = false;  // mutex
    std::atomic<int> ends{0};
  } shared;
  struct Consumer {
    Shared* shared;
    Sync::EventWaiter waiter;
    Sync::Thread thread;
    int mine = 0;
  } consumers[Consumers];
  const auto consume = [](void* parameter) {
    Consumer* me = static_cast<Consumer*>(parameter);
    Shared& s = *me->shared;
    Sync::Hold hold(s.mutex);
    for (;;) {
      while (s.waiting == 0 && !s.over) s.filled.Wait(s.mutex, me->waiter);
      if (s.waiting == 0) break;
      --s.waiting;
      ++s.taken;
      ++me->mine;
      s.emptied.WakeOne();
    }
    s.ends.fetch_add(1);
  };
  for (Consumer& c : consumers) {
    c.shared = &shared;
    ASSERT_TRUE(c.waiter.Ready());
    ASSERT_TRUE(c.thread.Start(consume, &c));
  }
  Sync::EventWaiter producer;
  ASSERT_TRUE(producer.Ready());
  {
    Sync::Hold hold(shared.mutex);
    for (int i = 0; i < Tickets; ++i) {
      while (shared.waiting != 0) shared.emptied.Wait(shared.mutex, producer);
      ++shared.waiting;
      ++shared.handed;
      // Alternately one consumer and all of them: both wakes must reach a taker.
      if (i % 2)
        shared.filled.WakeOne();
      else
        shared.filled.WakeAll();
    }
    while (shared.waiting != 0) shared.emptied.Wait(shared.mutex, producer);
    shared.over = true;
    shared.filled.WakeAll();
  }
  int sum = 0;
  for (Consumer& c : consumers) {
    c.thread.Join();
    EXPECT_FALSE(c.thread.Started());
    sum += c.mine;
  }
  EXPECT_EQ(shared.ends.load(), Consumers);
  EXPECT_EQ(shared.taken, Tickets);
  EXPECT_EQ(sum, Tickets);
}

TEST(Mutex, KeepsEveryIncrementOfManyThreads) {
  constexpr int Threads = 8, Rounds = 20000;
  struct Shared {
    Sync::Mutex mutex;
    long count = 0;  // mutex
  } shared;
  Sync::Thread threads[Threads];
  for (Sync::Thread& t : threads) {
    ASSERT_TRUE(t.Start(
        [](void* parameter) {
          Shared* s = static_cast<Shared*>(parameter);
          for (int i = 0; i < Rounds; ++i) {
            Sync::Hold hold(s->mutex);
            ++s->count;
          }
        },
        &shared));
  }
  for (Sync::Thread& t : threads) t.Join();
  EXPECT_EQ(shared.count, long(Threads) * Rounds);
}

// A Set before the Wait lets it through; a detached thread's Set reaches a waiting one;
// a record holds one thread at a time.
TEST(EventAndThread, SetComesThroughBeforeAndDuringTheWait) {
  Sync::Event event;
  ASSERT_TRUE(event.Ready());
  event.Set();
  event.Wait();  // returns: the Set came first

  struct Hand {
    Sync::Event event;
    int value = 0;  // written before the Set, read after the Wait
  };
  static Hand hand;  // a detached thread may still be returning when the test ends
  ASSERT_TRUE(hand.event.Ready());
  Sync::Thread thread;
  ASSERT_TRUE(thread.Start(
      [](void*) {
        hand.value = 42;
        hand.event.Set();
      },
      nullptr));
  EXPECT_TRUE(thread.Started());
  EXPECT_FALSE(thread.Start([](void*) {}, nullptr));
  thread.Detach();
  EXPECT_FALSE(thread.Started());
  hand.event.Wait();
  EXPECT_EQ(hand.value, 42);
}

// A timed wait takes a Set that came before it or comes during it, once, and without a Set
// ends when its time is up.
TEST(EventAndThread, ATimedWaitTakesASetOrEndsWithoutOne) {
  Sync::Event event;
  ASSERT_TRUE(event.Ready());
  EXPECT_FALSE(event.WaitFor(0));
  EXPECT_FALSE(event.WaitFor(20));
  event.Set();
  EXPECT_TRUE(event.WaitFor(0));
  EXPECT_FALSE(event.WaitFor(0)) << "one Set let two waits through";
  static Sync::Event late;  // a detached thread may still be returning when the test ends
  ASSERT_TRUE(late.Ready());
  Sync::Thread thread;
  ASSERT_TRUE(thread.Start([](void*) { late.Set(); }, nullptr));
  thread.Detach();
  EXPECT_TRUE(late.WaitFor(60000));
}

// A lambda runs on its thread with what it captured, once; a record that holds a thread
// refuses a second one and keeps nothing of it.
TEST(EventAndThread, ALambdaRunsOnItsOwnThread) {
  int ran = 0;
  std::vector<int> squares;
  Sync::Thread thread;
  ASSERT_TRUE(thread.Start([&ran, &squares, base = 3] {
    ++ran;
    for (int i = 0; i < 4; ++i) squares.push_back((base + i) * (base + i));
  }));
  EXPECT_FALSE(thread.Start([&ran] { ran += 100; }));
  thread.Join();
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(squares, (std::vector<int>{9, 16, 25, 36}));
}

TEST(EventAndThread, JoinWaitsForTheThreadsEnd) {
  for (int round = 0; round < 50; ++round) {
    std::atomic<int> steps{0};
    Sync::Thread thread;
    ASSERT_TRUE(thread.Start(
        [](void* parameter) {
          auto* s = static_cast<std::atomic<int>*>(parameter);
          for (int i = 0; i < 1000; ++i) s->fetch_add(1, std::memory_order_relaxed);
        },
        &steps));
    thread.Join();
    ASSERT_EQ(steps.load(std::memory_order_relaxed), 1000);
    thread.Join();  // nothing left to wait for
  }
}

// A thread whose record is never destroyed, as the pipeline's at the end of a run whose
// destructor never runs: ended, it must leave nothing behind that the process should have
// reaped. Only ThreadSanitizer sees that, at the program's exit (a thread leak).
TEST(EventAndThread, AThreadNeverJoinedLeavesNothingToReap) {
#if !defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "only a ThreadSanitizer build sees a thread left to reap";
#else
  static Sync::Event ran;
  ASSERT_TRUE(ran.Ready());
  Sync::Thread* kept = new Sync::Thread;  // never destroyed, never joined
  ASSERT_TRUE(kept->Start([](void*) { ran.Set(); }, nullptr));
  ran.Wait();
#endif
}

}  // namespace
