#include "app/pipeline.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "app/conversion.h"
#include "base/thread_setting.h"
#include "imageio/imageio.h"
#include "imageio/picture_header.h"

namespace {

// What one job holds at most while it works, per pixel of its source: the decoded source
// (4 bytes), the tile (16) and the encoder's rows and output (16, for pictures that do not
// compress).
constexpr size_t BytesPerSourcePixel = 36;

TileResult TileFromBytes(std::vector<uint8_t>* file, PictureSizeRule rule) {
  TileResult result;
  DecodedPicture picture;
  result.status = DecodePictureBytes(file, rule, &picture, &result.reason);
  if (result.status != PictureStatus::Ok) return result;
  const size_t w = size_t(picture.Width), h = size_t(picture.Height);
  if (picture.VaryingAlpha) BlendOverBlack(picture.Pixels.data(), picture.Pixels.size());
  // Every pixel is written below, so the block is not cleared first.
  std::unique_ptr<Pixel[]> tile(new (std::nothrow) Pixel[4 * w * h]);
  if (!tile) return result;  // no bytes: counted as a tile that could not be written
  // Each source row once into the top half, mirrored beside itself; the bottom half is the
  // top half's rows in reverse order.
  for (size_t y = 0; y < h; ++y) {
    const Pixel* from = picture.Pixels.data() + y * w;
    Pixel* top = tile.get() + y * 2 * w;
    std::memcpy(top, from, w * sizeof(Pixel));
    std::reverse_copy(from, from + w, top + w);
    std::memcpy(tile.get() + (2 * h - 1 - y) * 2 * w, top, 2 * w * sizeof(Pixel));
  }
  std::vector<Pixel>().swap(picture.Pixels);
  if (!EncodePicture(tile.get(), int32_t(2 * w), int32_t(2 * h), int32_t(8 * w), ImageFormatRGB,
                     L"image/png", &result.bytes))
    result.bytes.clear();
  return result;
}

}  // namespace

TileResult MakeTile(const std::wstring& path, PictureSizeRule rule) {
  TileResult result;
  std::vector<uint8_t> file;
  if (!ReadFileBytes(path.c_str(), &file, &result.reason)) return result;
  return TileFromBytes(&file, rule);
}

TilePipeline::TilePipeline(std::vector<std::wstring> paths, PictureSizeRule rule, int32_t threads,
                           size_t budget)
    : paths_(std::move(paths)),
      rule_(rule),
      threads_(size_t(threads < 1 ? 1 : threads)),
      budget_(budget),
      jobs_(paths_.size()) {
  size_t started = 0;
  for (size_t i = 0; i < threads_ && i < paths_.size(); ++i) {
    {
      // Counted before it starts: a worker may be done before the next line runs.
      std::lock_guard<std::mutex> hold(lock_);
      ++running_;
    }
    try {
      std::thread([this] {
        Work();
        std::lock_guard<std::mutex> hold(lock_);
        --running_;
        workersDone_.notify_all();
      }).detach();
      ++started;
    } catch (const std::system_error&) {
      std::lock_guard<std::mutex> hold(lock_);
      --running_;
      break;  // fewer threads than asked; one is enough to move
    }
  }
  if (started == 0 && !paths_.empty()) {
    std::lock_guard<std::mutex> hold(lock_);
    // Not even one thread: the committer would wait for ever. Every file then fails to
    // be read with a reason that says why.
    for (Job& job : jobs_) {
      job.done = true;
      job.result.reason = L"No thread could be started to read the picture.";
    }
  }
}

TilePipeline::~TilePipeline() {
  Stop();
  std::unique_lock<std::mutex> hold(lock_);
  workersDone_.wait(hold, [&] { return running_ == 0; });
}

void TilePipeline::Stop() {
  std::lock_guard<std::mutex> hold(lock_);
  stop_ = true;
  roomFreed_.notify_all();
}

size_t TilePipeline::PeakReserved() {
  std::lock_guard<std::mutex> hold(lock_);
  return peak_;
}

TileResult TilePipeline::Take(size_t index) {
  std::unique_lock<std::mutex> hold(lock_);
  jobReady_.wait(hold, [&] { return jobs_[index].done; });
  TileResult result = std::move(jobs_[index].result);
  reserved_ -= jobs_[index].reserved;
  jobs_[index].reserved = 0;
  committed_ = index + 1;
  roomFreed_.notify_all();
  return result;
}

void TilePipeline::Work() {
  for (;;) {
    size_t index;
    {
      std::unique_lock<std::mutex> hold(lock_);
      roomFreed_.wait(
          hold, [&] { return stop_ || next_ >= paths_.size() || next_ < committed_ + Window(); });
      if (stop_ || next_ >= paths_.size()) return;
      index = next_++;
    }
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
      {
        std::unique_lock<std::mutex> hold(lock_);
        roomFreed_.wait(
            hold, [&] { return stop_ || index == committed_ || reserved_ + need <= budget_; });
        if (stop_) return;
        reserved_ += need;
        peak_ = std::max(peak_, reserved_);
      }
      reserved = need;
      result = TileFromBytes(&file, rule_);
    }
    std::lock_guard<std::mutex> hold(lock_);
    // Only the encoded bytes stay reserved until the committer takes them.
    reserved_ = reserved_ - reserved + result.bytes.size();
    jobs_[index].reserved = result.bytes.size();
    jobs_[index].result = std::move(result);
    jobs_[index].done = true;
    jobReady_.notify_all();
    roomFreed_.notify_all();
  }
}

int32_t ConverterThreads() {
  // The processors this process may use (a run pinned to one core gets one thread), else
  // all the machine has.
  unsigned count = 0;
  DWORD_PTR allowed = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &allowed, &system))
    for (; allowed != 0; allowed &= allowed - 1) ++count;
  if (count == 0) count = std::thread::hardware_concurrency();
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
