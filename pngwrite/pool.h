// The helper threads that lend a hand to pictures being written (see pool.cpp for the rules
// they follow).
#pragma once
#include <cstddef>

#include "pngwrite/stripe_job.h"
#include "sync/sync.h"

namespace pngwrite {

class Pool;

// The process's one pool, made on first use and never destroyed; null when it cannot be
// made (then every picture is written on its caller alone).
Pool* SharedPool();

// Offers the job to the helpers, starting as many as threads asks for; the caller counts as
// busy from here to Withdraw, where it waits with self (which must be Ready), a waiter made
// by the thread that waits.
void Offer(Pool* pool, Job* job, int threads);
// Takes the job back once the caller claims no more stripes and waits for the helpers'.
void Withdraw(Pool* pool, Job* job, size_t callerStripes, Sync::EventWaiter* self);

}  // namespace pngwrite
