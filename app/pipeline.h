// The converter on every core: worker threads read, tile and encode the next pictures
// while the process thread puts the finished tiles in place strictly in file order.
//
// Cross-thread rules of the pipeline
// ----------------------------------
// One lock (TilePipeline::lock_) guards every field below it in the class, the queues of
// its two conditions with them; the workers and the committer (the process thread, through
// Take) wait on those conditions, and the workers are sync's threads (sync/sync.h: calls
// Windows XP has, pthreads elsewhere). The committer's waiter is a StopPointWaiter.
// - Workers take the next file by the counter next_, never further than Window() files
//   ahead of the file the committer waits for (committed_), and finish it into memory:
//   the encoded tile, or the reason it could not be read; the window widens while what
//   the jobs ahead hold is small (WindowAllows). They never touch the screen,
//   the log, the loader's globals or the output folder.
// - Memory: a job reserves its file's size before it reads the file, and what its picture
//   needs (from the header's size) before it decodes, within budget_ bytes for all jobs and
//   results held. A later file leaves room for one as large as itself; the job of the file
//   the committer waits for waits only while other jobs decode, so one picture larger than
//   the budget still converts, alone, and the pipeline always moves. A finished result
//   keeps only its encoded bytes reserved, released when the committer takes it.
// - Descriptors: a worker that cannot open its file for want of one gives the file back
//   and ends (fewer workers, down to none); the committer makes a file given back itself,
//   trying again for a moment while the descriptor is missing.
// - Stop (the destructor, or a failed file that ends the run) lets running jobs finish
//   into memory and starts no new one; from then on Take returns at once (a file not yet
//   made comes back marked stopped). Nothing a worker made after a stop is ever put in
//   place, since only the committer writes files.
// - A pipeline of no workers (a run on one thread), or one whose workers could not be
//   started (no thread, no event) or are all gone, is the committer alone: Take makes each
//   tile itself.
// - The destructor stops the pipeline and waits for the workers to end. A close ends the
//   process thread in Take's waits (host/close_request.h: the committer's waits are stop
//   points), where it holds no lock, or, when it reaches none in time, terminates it
//   anywhere, also inside Take with the lock held: the
//   destructor then never runs, and the workers finish or block on the lock for good. On
//   both systems the host ends the process once the window is gone (EndProcessNow, with a
//   watch thread's deadline should the teardown get stuck: see host/process.h), running
//   no static destructor (the converter holds its pipeline in one), so nothing waits for
//   the workers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/tile_make.h"
#include "host/close_request.h"
#include "sync/sync.h"

class TilePipeline {
 public:
  // paths: the pictures in file order (an empty one is never opened, and never taken).
  // threads: the workers to start, 0 for none; budget in bytes.
  TilePipeline(std::vector<std::wstring> paths, PictureSizeRule rule, int32_t threads,
               size_t budget);
  ~TilePipeline();
  TilePipeline(const TilePipeline&) = delete;
  TilePipeline& operator=(const TilePipeline&) = delete;

  // Waits for the tile of file index (taken in order 0, 1, 2, ...) and hands it over.
  TileResult Take(size_t index);
  // Starts no further job.
  void Stop();

  // Peak of the bytes reserved at once; the tests (pipeline_test) hold it against the budget
  // and against what a job's picture really takes.
  size_t PeakReserved();

 private:
  struct Job {
    bool done = false;
    bool givenBack = false;  // a worker could not open it (no descriptor): the committer's
    size_t reserved = 0;
    TileResult result;
  };
  struct Worker {
    TilePipeline* pipeline = nullptr;
    Sync::EventWaiter waiter;
    Sync::Thread thread;
  };
  static void WorkerMain(void* worker);
  void Work(Sync::Waiter* self);
  // Reserves need bytes for the job of file index, waiting for room; false on a stop.
  bool Reserve(size_t index, size_t need, Sync::Waiter* self);
  // Hands the job's result over; reserved is what the job holds, busy whether it decoded.
  void Finish(size_t index, TileResult result, size_t reserved, bool busy);
  // Gives the job of file index back to the committer and ends the calling worker's count.
  void GiveBack(size_t index, size_t reserved);
  void Leave();  // the calling worker ends
  // Whether a worker may take a file ahead files past the one the committer waits for:
  // see WindowAllows.
  bool MayTakeAhead(size_t ahead) const {
    return WindowAllows(ahead, threads_, reserved_, budget_);
  }

 public:
  // The ordered window: how far the workers may run ahead of the file the committer waits
  // for. Two files a worker always; beyond that, up to 32 a worker while what the jobs
  // ahead hold (reserved, all of it theirs) stays small: 8 MB a worker and an eighth of
  // the budget. Small files, which cost the committer about as much to put in place as a
  // worker to make, thus keep every worker busy while the committer catches up, and large
  // ones, each holding tens of megabytes, keep the window of two.
  static constexpr size_t WindowPerWorker = 2;
  static constexpr size_t SmallWindowPerWorker = 32;
  static constexpr size_t SmallBytesPerWorker = size_t(8) << 20;
  static bool WindowAllows(size_t ahead, size_t threads, size_t reserved, size_t budget) {
    if (ahead < threads * WindowPerWorker) return true;
    return ahead < threads * SmallWindowPerWorker && reserved <= threads * SmallBytesPerWorker &&
           reserved <= budget / 8;
  }
  // The most files taken ahead at once (for the tests).
  size_t PeakAhead();

 private:
  const std::vector<std::wstring> paths_;
  const PictureSizeRule rule_;
  const size_t threads_;
  const size_t budget_;
  // The started workers are the first started_; both fixed once the constructor returns.
  std::unique_ptr<Worker[]> workers_;
  size_t started_ = 0;
  StopPointWaiter committer_;

  Sync::Mutex lock_;
  Sync::Condition jobReady_;   // a job finished (the committer waits)
  Sync::Condition roomFreed_;  // budget or window freed, or stop (workers wait)
  std::vector<Job> jobs_;
  size_t next_ = 0;
  size_t committed_ = 0;
  size_t reserved_ = 0;
  size_t peak_ = 0;
  size_t peakAhead_ = 0;
  size_t live_ = 0;  // workers still running
  size_t busy_ = 0;  // jobs decoding and encoding
  bool stop_ = false;
};

// Worker threads for this machine: one per processor the process may run on, capped by
// PLENWICK_THREADS (1: the sequential converter).
int32_t ConverterThreads();
// Bytes the tiles in flight may hold: a quarter of physical memory, at most 2 GB and a
// quarter of the process's address space (512 MB in a 32-bit process that has 2 GB, 1 GB
// with 4 GB), and at most half of what the process may still take: of the memory its
// cgroups or job object allow, and of the addresses its limits leave (GlobalMemoryStatusEx
// reports both on every system; the job object's limits are read here on Windows). A job of
// a 4000 x 3000 picture reserves about 280 MB when its file does not compress (36 MB) and
// 180 MB for an 18 MB file, so 2 GB hold seven to eleven of them at once.
size_t PipelineBudget();
