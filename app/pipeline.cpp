#include "app/pipeline.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

#include "app/descriptor_wait.h"
#include "base/memory_budget.h"
#include "base/picture_header.h"
#include "base/thread_setting.h"
#include "host/close_request.h"
#include "imageio/picture_file.h"
#include "pngwrite/settings.h"

namespace {

// What one job holds at its peak beside its file's bytes (reserved before the file is
// read), from the picture's size and its file: the decoded source (4 bytes a pixel, held
// once), the tile's encoded stream once (its stripes' pieces, which become the file's blocks
// as they are: nothing copies them into one buffer) and a quarter more for the helpers'
// heaps and the blocks' slack, and about a megabyte for each stripe in flight (its rows,
// filtered rows and compressor). The stream is guessed from the file: the tile is four
// copies of the picture, so four times the file's bytes, scaled by how many bytes a pixel
// the file stores against the 3 the tile is written with, plus a tenth; never more than
// what a stream of rows that do not compress takes. Measured by
// Pipeline.AJobReservesWhatItHolds (peak resident growth of one job alone, 2400 x 1600,
// 15 threads):
//                          file     tile     peak       reserved
//   noise (incompressible) 11.5 MB  44.7 MB  92-93 MB   100.3 MB 1.09 x
//   gradient (compresses)   0.1 MB   0.1 MB  26-29 MB    31.8 MB 1.10 x
// (While the stream was copied into one buffer the noise job's peak was 137-138 MB.)
constexpr size_t SourceBytesPerPixel = 4;
constexpr size_t StripeBytesInFlight = size_t(1) << 20;

// The tile's encoded stream for the picture header tells of, whose file holds fileBytes:
// see above.
size_t EncodedGuess(const PictureHeader& header, size_t fileBytes) {
  const int64_t w = header.width, h = header.height;
  const uint64_t pixels = uint64_t(w) * uint64_t(h);
  // Rows that do not compress: 3 bytes a pixel of four copies, a filter byte a row and
  // deflate's stored blocks.
  const uint64_t worst = 12 * pixels + 4 * uint64_t(h) + 12 * pixels / 1000 + 4096;
  // A PNG says how many bits a pixel its rows hold; other codecs are given the worst case.
  if (header.format != PictureFormat::Png || header.pngColourType < 0) return size_t(worst);
  const int depth = header.pngBitDepth;
  const int type = header.pngColourType;
  const int channels = type == 0 ? 1 : type == 2 ? 3 : type == 3 ? 1 : type == 4 ? 2 : 4;
  // A palette's indices stay indices in the tile; colours become 24 bits.
  const uint64_t fileBits = uint64_t(channels) * uint64_t(depth > 0 ? depth : 8);
  const uint64_t tileBits = type == 3 ? 8 : 24;
  const uint64_t scale = std::max<uint64_t>(tileBits, fileBits);  // never below the file's
  const uint64_t guess = 4 * uint64_t(fileBytes) * scale / fileBits * 11 / 10 + 4096;
  return size_t(std::min(guess, worst));
}

// Threads each tile's writing may take: every core. With as many workers as cores the
// writer's helpers stay idle; with fewer pictures than cores they help the ones there are.
int TileThreads() {
  static const int threads = int(ConverterThreads());  // read once: it does not change
  return threads;
}

// Stripes of a w x h picture's tile being made at once: one a thread, at most one a
// stripe of the tile's rows.
size_t StripesInFlight(int64_t w, int64_t h) {
  const uint64_t rowBytes = 6 * uint64_t(w) + 1;
  const uint64_t stripes = (rowBytes * 2 * uint64_t(h)) / pngwrite::Settings{}.stripeBytes + 1;
  return size_t(std::min<uint64_t>(stripes, uint64_t(TileThreads())));
}

}  // namespace

TilePipeline::TilePipeline(std::vector<std::wstring> paths, PictureSizeRule rule, int32_t threads,
                           size_t budget)
    : paths_(std::move(paths)),
      rule_(rule),
      threads_(size_t(threads < 0 ? 0 : threads)),
      budget_(budget),
      jobs_(paths_.size()) {
  // No workers, or a committer that cannot wait: Take makes every tile itself.
  if (threads_ == 0 || !committer_.Ready()) return;
  // Every record is in place before the first thread starts, so none moves under a worker;
  // a worker that cannot be had (no records, no event, no thread) is simply not there.
  const size_t count = std::min(threads_, paths_.size());
  workers_.reset(new (std::nothrow) Worker[count]);
  if (!workers_) return;
  for (size_t i = 0; i < count; ++i) {
    Worker& worker = workers_[i];
    worker.pipeline = this;
    if (!worker.waiter.Ready()) break;
    // Counted before it runs, so a worker that ends at once is never missed.
    lock_.Lock();
    ++live_;
    lock_.Unlock();
    if (!worker.thread.Start(WorkerMain, &worker)) {
      lock_.Lock();
      --live_;
      lock_.Unlock();
      break;  // fewer threads than asked; one is enough to move
    }
    ++started_;
  }
}

TilePipeline::~TilePipeline() {
  Stop();
  for (size_t i = 0; i < started_; ++i) workers_[i].thread.Join();
}

void TilePipeline::WorkerMain(void* parameter) {
  Worker* worker = static_cast<Worker*>(parameter);
  worker->pipeline->Work(&worker->waiter);
}

void TilePipeline::Stop() {
  lock_.Lock();
  stop_ = true;
  roomFreed_.WakeAll();
  jobReady_.WakeAll();
  lock_.Unlock();
}

size_t TilePipeline::PeakReserved() {
  lock_.Lock();
  const size_t peak = peak_;
  lock_.Unlock();
  return peak;
}

size_t TilePipeline::PeakAhead() {
  lock_.Lock();
  const size_t peak = peakAhead_;
  lock_.Unlock();
  return peak;
}

TileResult TilePipeline::Take(size_t index) {
  ProcessStopPoint();
  TileResult result;
  bool make = false;
  {
    // A close ends the committer inside the wait, with the lock held again: the hold lets
    // it go (see StopPointWaiter).
    Sync::Hold hold(lock_);
    // Without workers, or for a file a worker gave back, the committer makes the tile itself.
    const auto mine = [&] { return live_ == 0 || jobs_[index].givenBack; };
    while (!jobs_[index].done && !stop_ && !mine()) jobReady_.Wait(lock_, committer_);
    if (jobs_[index].done) {
      result = std::move(jobs_[index].result);
      reserved_ -= jobs_[index].reserved;
      jobs_[index].reserved = 0;
    } else if (stop_) {
      result.status = TileStatus::Stopped;
    } else {
      make = true;
    }
    committed_ = index + 1;
    roomFreed_.WakeAll();
  }
  // A tile a worker could not make for want of memory is tried once more here, with the
  // memory the others free as they finish.
  if (!make && result.status != TileStatus::NoMemory) return result;
  result = MakeTile(paths_[index], rule_, TileThreads());
  // A file that could not be opened for want of a descriptor is tried again while the
  // workers run, never blamed.
  DescriptorWait wait;
  while (result.status == TileStatus::NoDescriptor && wait.Again())
    result = MakeTile(paths_[index], rule_, TileThreads());
  return result;
}

bool TilePipeline::Reserve(size_t index, size_t need, Sync::Waiter* self) {
  lock_.Lock();
  // A later file leaves room for one as large for the file the committer waits for; that
  // one waits only while other jobs decode, so what is in flight stays within the budget
  // unless a single picture needs more, which then goes ahead alone.
  for (;;) {
    if (stop_) break;
    if (index == committed_ ? busy_ == 0 || reserved_ + need <= budget_
                            : reserved_ + 2 * need <= budget_)
      break;
    roomFreed_.Wait(lock_, *self);
  }
  const bool go = !stop_;
  if (go) {
    reserved_ += need;
    peak_ = std::max(peak_, reserved_);
  }
  lock_.Unlock();
  return go;
}

void TilePipeline::Finish(size_t index, TileResult result, size_t reserved, bool busy) {
  lock_.Lock();
  // Only the encoded bytes stay reserved until the committer takes them.
  reserved_ = reserved_ - reserved + result.bytes.size();
  if (busy) --busy_;
  jobs_[index].reserved = result.bytes.size();
  jobs_[index].result = std::move(result);
  jobs_[index].done = true;
  jobReady_.WakeAll();
  roomFreed_.WakeAll();
  lock_.Unlock();
}

void TilePipeline::GiveBack(size_t index, size_t reserved) {
  lock_.Lock();
  reserved_ -= reserved;
  jobs_[index].givenBack = true;
  --live_;
  jobReady_.WakeAll();
  roomFreed_.WakeAll();
  lock_.Unlock();
}

void TilePipeline::Work(Sync::Waiter* self) {
  for (;;) {
    size_t index;
    lock_.Lock();
    // The committer may have passed next_ only where no worker runs (a stop, none left).
    const auto ahead = [&] { return next_ > committed_ ? next_ - committed_ : 0; };
    while (!stop_ && next_ < paths_.size() && !MayTakeAhead(ahead())) roomFreed_.Wait(lock_, *self);
    if (stop_ || next_ >= paths_.size()) {
      --live_;
      jobReady_.WakeAll();
      lock_.Unlock();
      return;
    }
    index = next_++;
    peakAhead_ = std::max(peakAhead_, ahead());
    lock_.Unlock();

    // The file's own bytes are reserved once it is open, from its size, before it is read.
    TileResult result;
    size_t reserved = 0;
    bool stopped = false;
    std::vector<uint8_t> file;
    const auto reserveFile = [&](uint64_t size) {
      stopped = !Reserve(index, size_t(size), self);
      if (!stopped) reserved = size_t(size);
      return !stopped;
    };
    FileFailure unread;
    if (!ReadFileBytes(paths_[index].c_str(), &file, &unread, reserveFile)) {
      if (stopped) return Leave();
      result.failure = PictureFailure::File(unread);
      result.status = StatusOf(result.failure);
      if (result.status == TileStatus::NoDescriptor) {
        // No descriptor for this worker: the file goes back to the committer and the worker
        // ends, so the ones left have what they need.
        GiveBack(index, reserved);
        return;
      }
      Finish(index, std::move(result), reserved, false);
      continue;
    }
    // Then its pixels, from the header's size, before decoding; a size the rule refuses
    // needs nothing, and a header that does not tell counts as its file's bytes again.
    PictureHeader header;
    size_t need = file.size();
    if (PeekPictureSize(file.data(), file.size(), &header)) {
      const int64_t w = header.width, h = header.height;
      need = !rule_ || rule_(w, h) ? SourceBytesPerPixel * size_t(w) * size_t(h) +
                                         EncodedGuess(header, file.size()) * 5 / 4 +
                                         StripesInFlight(w, h) * StripeBytesInFlight
                                   : 0;
    }
    if (file.size() > reserved) need += file.size() - reserved;  // grown since its size was read
    if (!Reserve(index, need, self)) {
      lock_.Lock();
      reserved_ -= reserved;
      lock_.Unlock();
      return Leave();
    }
    reserved += need;
    lock_.Lock();
    ++busy_;
    lock_.Unlock();
    // A tile that could not be made for want of memory is made again by the committer.
    result = TileFromBytes(&file, rule_, TileThreads());
    Finish(index, std::move(result), reserved, true);
  }
}

void TilePipeline::Leave() {
  lock_.Lock();
  --live_;
  jobReady_.WakeAll();
  lock_.Unlock();
}

int32_t ConverterThreads() {
  DWORD_PTR allowed = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &allowed, &system)) allowed = 0;
  return ThreadsForProcessorMask(allowed);
}

size_t PipelineBudget() {
  MEMORYSTATUSEX status = {};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return size_t(256) << 20;
  MemoryRoom room{status.ullTotalPhys, status.ullAvailPhys, status.ullTotalVirtual,
                  status.ullAvailVirtual};
#if defined(_WIN32)
  // A job object (a service's, a sandbox's) may allow the process, or all of its job, less
  // than the machine has; what the process has mapped counts against either.
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION job = {};
  if (QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &job, sizeof job,
                                nullptr)) {
    const uint64_t used = status.ullTotalVirtual - status.ullAvailVirtual;
    const DWORD flags = job.BasicLimitInformation.LimitFlags;
    const auto within = [&](uint64_t limit) {
      room.availableMemory = std::min(room.availableMemory, LeftUnder(limit, used));
    };
    if (flags & JOB_OBJECT_LIMIT_PROCESS_MEMORY) within(job.ProcessMemoryLimit);
    if (flags & JOB_OBJECT_LIMIT_JOB_MEMORY) within(job.JobMemoryLimit);
  }
#endif
  return size_t(RunMemoryBudget(room));
}
