#include "app/pipeline.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "app/conversion.h"
#include "app/tile_rows.h"
#include "base/thread_setting.h"
#include "imageio/imageio.h"
#include "imageio/picture_header.h"

namespace {

// What one job holds at most while it works, per pixel of its source: the decoded source
// (4 bytes), the tile (16) and the encoder's rows and output (16, for pictures that do not
// compress).
constexpr size_t BytesPerSourcePixel = 36;

// Threads each tile's writing may take: every core. With as many workers as cores the
// writer's helpers stay idle; with fewer pictures than cores they help the ones there are.
int TileThreads() { return int(ConverterThreads()); }

TileResult TileFromBytes(std::vector<uint8_t>* file, PictureSizeRule rule) {
  TileResult result;
  DecodedPicture picture;
  result.status = DecodePictureBytes(file, rule, &picture, &result.reason);
  if (result.status != PictureStatus::Ok) return result;
  // Laid over black once, in place; the writer then asks for the tile's rows, which are
  // made from the picture's as it goes, so the tile is never held.
  if (picture.VaryingAlpha) BlendOverBlack(picture.Pixels.data(), picture.Pixels.size());
  WriteTilePng(picture.Pixels.data(), picture.Width, picture.Height, picture.Width, TileThreads(),
               &result.bytes);
  return result;
}

}  // namespace

TileResult MakeTile(const std::wstring& path, PictureSizeRule rule) {
  TileResult result;
  std::vector<uint8_t> file;
  if (!ReadFileBytes(path.c_str(), &file, &result.reason)) return result;
  return TileFromBytes(&file, rule);
}

void TilePipeline::Condition::Wait(CRITICAL_SECTION* lock, Waiter* self) {
  self->next = first_;
  first_ = self;
  LeaveCriticalSection(lock);
  WaitForSingleObject(self->event, INFINITE);
  EnterCriticalSection(lock);
}

void TilePipeline::Condition::WakeAll() {
  for (Waiter* waiter = first_; waiter; waiter = waiter->next) SetEvent(waiter->event);
  first_ = nullptr;
}

TilePipeline::TilePipeline(std::vector<std::wstring> paths, PictureSizeRule rule, int32_t threads,
                           size_t budget)
    : paths_(std::move(paths)),
      rule_(rule),
      threads_(size_t(threads < 1 ? 1 : threads)),
      budget_(budget),
      jobs_(paths_.size()) {
  InitializeCriticalSection(&lock_);
  committer_.event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!committer_.event) return;  // the committer cannot wait: Take makes every tile itself
  // Every record is in place before the first thread starts, so the list never moves under
  // a worker; a worker that cannot be had (no event, no thread) is simply not there.
  workers_.resize(std::min(threads_, paths_.size()));
  size_t started = 0;
  for (Worker& worker : workers_) {
    worker.pipeline = this;
    worker.waiter.event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!worker.waiter.event) break;
    worker.thread = CreateThread(nullptr, 0, WorkerMain, &worker, 0, nullptr);
    if (!worker.thread) {
      CloseHandle(worker.waiter.event);
      break;  // fewer threads than asked; one is enough to move
    }
    ++started;
  }
  // Only the started ones stay; the shrink leaves their records where they are.
  workers_.resize(started);
}

TilePipeline::~TilePipeline() {
  Stop();
  for (Worker& worker : workers_) {
    WaitForSingleObject(worker.thread, INFINITE);
    CloseHandle(worker.thread);
    CloseHandle(worker.waiter.event);
  }
  if (committer_.event) CloseHandle(committer_.event);
  DeleteCriticalSection(&lock_);
}

DWORD WINAPI TilePipeline::WorkerMain(LPVOID parameter) {
  Worker* worker = static_cast<Worker*>(parameter);
  worker->pipeline->Work(&worker->waiter);
  return 0;
}

void TilePipeline::Stop() {
  EnterCriticalSection(&lock_);
  stop_ = true;
  roomFreed_.WakeAll();
  jobReady_.WakeAll();
  LeaveCriticalSection(&lock_);
}

size_t TilePipeline::PeakReserved() {
  EnterCriticalSection(&lock_);
  const size_t peak = peak_;
  LeaveCriticalSection(&lock_);
  return peak;
}

TileResult TilePipeline::Take(size_t index) {
  EnterCriticalSection(&lock_);
  const bool alone = workers_.empty();
  while (!alone && !jobs_[index].done && !stop_) jobReady_.Wait(&lock_, &committer_);
  TileResult result;
  if (jobs_[index].done) {
    result = std::move(jobs_[index].result);
    reserved_ -= jobs_[index].reserved;
    jobs_[index].reserved = 0;
  } else if (stop_) {
    result.stopped = true;
  }
  committed_ = index + 1;
  roomFreed_.WakeAll();
  LeaveCriticalSection(&lock_);
  // Without workers the committer makes each tile itself, one after another.
  if (alone && !result.stopped) result = MakeTile(paths_[index], rule_);
  return result;
}

void TilePipeline::Work(Waiter* self) {
  for (;;) {
    size_t index;
    EnterCriticalSection(&lock_);
    while (!stop_ && next_ < paths_.size() && next_ >= committed_ + Window())
      roomFreed_.Wait(&lock_, self);
    if (stop_ || next_ >= paths_.size()) {
      LeaveCriticalSection(&lock_);
      return;
    }
    index = next_++;
    LeaveCriticalSection(&lock_);

    TileResult result;
    std::vector<uint8_t> file;
    size_t reserved = 0;
    if (ReadFileBytes(paths_[index].c_str(), &file, &result.reason)) {
      // Reserve from the header's size before decoding; a size the rule refuses needs
      // nothing, and a header that does not tell counts as its file's bytes.
      int64_t w = 0, h = 0;
      size_t need = file.size();
      if (PeekPictureSize(file.data(), file.size(), &w, &h) && (!rule_ || rule_(w, h)))
        need += BytesPerSourcePixel * size_t(w) * size_t(h);
      EnterCriticalSection(&lock_);
      while (!stop_ && index != committed_ && reserved_ + need > budget_)
        roomFreed_.Wait(&lock_, self);
      if (stop_) {
        LeaveCriticalSection(&lock_);
        return;
      }
      reserved_ += need;
      peak_ = std::max(peak_, reserved_);
      LeaveCriticalSection(&lock_);
      reserved = need;
      result = TileFromBytes(&file, rule_);
    }
    EnterCriticalSection(&lock_);
    // Only the encoded bytes stay reserved until the committer takes them.
    reserved_ = reserved_ - reserved + result.bytes.size();
    jobs_[index].reserved = result.bytes.size();
    jobs_[index].result = std::move(result);
    jobs_[index].done = true;
    jobReady_.WakeAll();
    roomFreed_.WakeAll();
    LeaveCriticalSection(&lock_);
  }
}

int32_t ConverterThreads() {
  // The processors this process may use (a run pinned to one core gets one thread), else
  // all the machine has.
  unsigned count = 0;
  DWORD_PTR allowed = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &allowed, &system))
    for (; allowed != 0; allowed &= allowed - 1) ++count;
  if (count == 0) count = 1;
  count = unsigned(ThreadsFromEnvironment(int(count > 256 ? 256 : count)));
  return int32_t(count);
}

size_t PipelineBudget() {
  MEMORYSTATUSEX status = {};
  status.dwLength = sizeof status;
  uint64_t physical = GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : (uint64_t(1) << 30);
  uint64_t budget = std::min<uint64_t>(physical / 4, uint64_t(2) << 30);
  // A 32-bit process has 2 GB of addresses for everything; a quarter for tiles in flight.
  if (sizeof(void*) == 4) budget = std::min<uint64_t>(budget, uint64_t(512) << 20);
  return size_t(budget);
}
